/*
 * Carries out the file helpers with POSIX calls on paths in the file system's encoding. Failures
 * are worded from errno, so a reason is fetched right after the call that failed. Identities are
 * taken from lstat or from an open descriptor, so a link is never mistaken for its target.
 */
#include "platform/Files.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// write may take fewer bytes than offered, so the loop advances by what was taken; a call
// interrupted by a signal is repeated. Empty data succeeds without a write.
bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

FileIdentity identityOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> makePrivateFile(const QString& path, bool exclusive, QString& problem)
{
    // O_NOFOLLOW makes open fail when the last path component is a link, and O_EXCL when anything
    // is already there. O_CLOEXEC keeps the descriptor from programs started meanwhile.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0) {
        problem = systemProblem(path);
        return std::nullopt;
    }
    struct stat st
    {
    };
    ::fstat(fd, &st);
    ::close(fd);
    return identityOf(st);
}

NewFile writeNewPrivateFile(const QString& pattern, const QByteArray& data)
{
    QByteArray name = QFile::encodeName(pattern);
    const qsizetype marker = name.lastIndexOf("XXXXXX");
    // Length of the text after the marker, which mkstemps must leave alone: for "a-XXXXXX.mp3" it
    // is 12 - 2 - 6 = 4.
    const int suffix = marker < 0 ? 0 : int(name.size() - marker - 6);
    NewFile file;
    const int fd = ::mkstemps(name.data(), suffix); // 0600
    if (fd < 0) {
        file.reason = systemReason();
        return file;
    }
    file.made = true;
    file.path = QFile::decodeName(name);
    file.written = writeAll(fd, data);
    if (!file.written)
        file.reason = systemReason();
    // close can report a write error that came late; a reason already noted for a failed write is
    // kept.
    if (::close(fd) != 0 && file.written) {
        file.written = false;
        file.reason = systemReason();
    }
    return file;
}

bool isRealFolder(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool replaceFile(const QString& from, const QString& to)
{
    // rename swaps the target in one step, so a reader finds the old file or the new one; it fails
    // across file systems.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void touchFile(const QString& path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

QByteArray sqliteFileName(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString systemProblem(const QString& path)
{
    const QString reason = systemReason(); // before anything else can change it
    return path + QStringLiteral(": ") + reason;
}
