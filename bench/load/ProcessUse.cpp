/*
 * Turns the text files under /proc into CPU seconds and megabytes. One walk over the process group
 * serves both the one-off totals and the CPU watch, which differ only in what their callback does
 * with a process's CPU time. The watch keeps a first and last reading per pid, so start() has to
 * come before sample(), and seconds() merely sums the differences. Files that cannot be opened add
 * nothing instead of raising an error.
 */
#include "ProcessUse.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {

// The fields after the command of /proc/PID/stat: state is field 0, the parent 1,
// utime 11, stime 12 (man 5 proc, minus 3).
QList<QByteArray> statFields(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command may itself hold spaces and parentheses, so the split starts after the last one:
    // "7 (a) b) S 1" gives "S", "1".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).split(' ');
}

void addMemory(const QString& pid, ProcessUse& use)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        // The kernel reports kB: "Pss: 2048 kB" adds 2.0.
        const double mb = parts[1].toDouble() / 1024.0;
        if (parts[0] == "Pss:")
            use.pssMb += mb;
        else if (parts[0] == "Private_Clean:" || parts[0] == "Private_Dirty:")
            use.privateMb += mb;
    }
}

// Calls each(pid, fields of its stat) for the process and, with children, its children.
template <typename Each> void forGroup(int pid, bool withChildren, Each&& each)
{
    // A pid of 0, the default for "not given", yields zero totals.
    if (pid <= 0)
        return;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(pid);
    const QStringList all =
        withChildren ? QDir(QStringLiteral("/proc")).entryList(QDir::Dirs) : QStringList{self};
    for (const QString& entry : all) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        const QList<QByteArray> fields = statFields(entry);
        // Also skips a process that ended after the directory was listed.
        if (fields.size() <= 12)
            continue;
        // Direct children only; a grandchild has another parent and is left out.
        if (entry != self && fields[1] != self.toLatin1())
            continue;
        each(entry, (fields[11].toDouble() + fields[12].toDouble()) / tick);
    }
}

} // namespace

ProcessUse processUse(int pid, bool withChildren)
{
    ProcessUse use;
    forGroup(pid, withChildren, [&](const QString& entry, double cpu) {
        use.cpuSeconds += cpu;
        addMemory(entry, use);
        ++use.processes;
    });
    return use;
}

void CpuWatch::start()
{
    m_seen.clear();
    forGroup(m_pid, m_children, [&](const QString& entry, double cpu) {
        // Equal readings cancel whatever was used before the start.
        m_seen[entry.toInt()] = {cpu, cpu};
    });
}

void CpuWatch::sample()
{
    forGroup(m_pid, m_children, [&](const QString& entry, double cpu) {
        // A process born after the start counts from nothing.
        auto it = m_seen.find(entry.toInt());
        if (it == m_seen.end())
            m_seen.insert(entry.toInt(), {0, cpu});
        else
            it->last = cpu;
    });
}

double CpuWatch::seconds() const
{
    double total = 0;
    // Ended processes keep their last reading: 5.0 then 7.5 still adds 2.5.
    for (const Seen& s : m_seen)
        total += s.last - s.first;
    return total;
}

double machineBusySeconds()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // cpu user nice system idle iowait irq softirq steal ...
    const QList<QByteArray> f = stat.readLine().simplified().split(' ');
    if (f.size() < 9)
        return 0;
    double busy = 0;
    // Idle (4) and iowait (5) are left out.
    for (int i : {1, 2, 3, 6, 7, 8})
        busy += f[i].toDouble();
    return busy / double(sysconf(_SC_CLK_TCK));
}
