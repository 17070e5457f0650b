#pragma once

#include <QFile>
#include <cstdio>

// What the start-up children tell bench_actions on their standard output: "ready"
// once the login box is shown and painted, then peak resident memory in kB.
inline long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

inline void report(const char* what, long value = -1)
{
    if (value < 0)
        std::printf("%s\n", what);
    else
        std::printf("%s %ld\n", what, value);
    std::fflush(stdout);
}
