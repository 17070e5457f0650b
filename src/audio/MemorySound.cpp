#include "audio/MemorySound.h"

#include "audio/Mp3Player.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

MemorySound::MemorySound(const QString& name, const QByteArray& mp3)
{
    m_fd = ::memfd_create(name.toUtf8().constData(), MFD_CLOEXEC);
    if (m_fd < 0)
        throw SoundError(QStringLiteral("Klang %1 kann nicht im Speicher abgelegt werden: %2")
                             .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    const char* p = mp3.constData();
    qsizetype left = mp3.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(m_fd);
            throw SoundError(QStringLiteral("Klang %1 kann nicht im Speicher abgelegt werden: %2")
                                 .arg(name, reason));
        }
        p += n;
        left -= n;
    }
}

MemorySound::~MemorySound()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString MemorySound::path() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}
