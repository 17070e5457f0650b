#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class MemoryFile;

// A sound held in memory only (an anonymous memory file), for when it cannot be
// written to its cache. Any player opens it by path() like a file, as long as this
// object lives.
class MemorySound
{
public:
    // Throws SoundError when the memory file cannot be made.
    MemorySound(const QString& name, const QByteArray& mp3);
    ~MemorySound();
    MemorySound(const MemorySound&) = delete;
    MemorySound& operator=(const MemorySound&) = delete;

    // "/proc/self/fd/<n>", or a temporary file's on Windows
    QString path() const;

private:
    std::unique_ptr<MemoryFile> m_file;
};
