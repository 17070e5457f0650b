#pragma once

#include "audio/Mp3Player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

// Real MP3 files for the tests, spoken by espeak-ng and encoded by lame.
namespace SoundFiles {

inline bool toolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty();
}

// Speaks text into the MP3 file at path; returns the length of the sound in
// milliseconds, or -1 when a tool failed.
inline int speak(const QString& path, const QString& text)
{
    const QString wav = path + QStringLiteral(".wav");
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}) != 0)
        return -1;
    QFile in(wav);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = in.read(44);
    const qint64 size = in.size();
    in.close();
    if (header.size() < 44)
        return -1;
    auto le = [&](int at, int bytes) {
        qint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | quint8(header.at(at + i));
        return v;
    };
    const qint64 bytesPerSecond = le(28, 4);
    if (QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, path}) != 0)
        return -1;
    QFile::remove(wav);
    return bytesPerSecond > 0 ? int((size - 44) * 1000 / bytesPerSecond) : -1;
}

// A file with the given bytes (for damaged and undecodable sounds).
inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// Processes events while the player plays, as the trainer's waits do; returns the
// milliseconds waited, or -1 when the sound did not end within limitMs.
inline qint64 waitForEnd(const Mp3Player& player, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (player.playing()) {
        if (clock.elapsed() > limitMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return clock.elapsed();
}

} // namespace SoundFiles
