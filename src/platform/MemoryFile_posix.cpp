/*
 * Writes the data into a memory file and hands out its /proc/self/fd path. The object owns the
 * descriptor, and the path leads nowhere once the destructor has closed it.
 */
#include "platform/MemoryFile.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

std::unique_ptr<MemoryFile> MemoryFile::make(const QString& name, const QByteArray& data,
                                             QString& reason)
{
    const int fd = ::memfd_create(name.toUtf8().constData(), MFD_CLOEXEC);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const char* p = data.constData();
    qsizetype left = data.size();
    // One write may take only part of the data: of 10 bytes with 4 taken, p moves on by 4 and 6
    // are left.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Read before close, which may overwrite errno.
            reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return nullptr;
        }
        p += n;
        left -= n;
    }
    std::unique_ptr<MemoryFile> file(new MemoryFile);
    file->m_handle = fd;
    file->m_path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    return file;
}

MemoryFile::~MemoryFile()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}
