#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// Data that any program opens by path() like a file, for as long as this object
// lives, without a place on disk of its own choosing: an anonymous memory file
// (/proc/self/fd/<n>) here, a temporary file of the user's that the system keeps
// in memory where it can, removed again at the end, on Windows.
class MemoryFile
{
public:
    // Nothing, with the system's reason, when it cannot be made.
    static std::unique_ptr<MemoryFile> make(const QString& name, const QByteArray& data,
                                            QString& reason);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    QString path() const { return m_path; }

private:
    MemoryFile() = default;

    QString m_path;
    qintptr m_handle = -1;
};
