/*
 * Takes an exclusive flock on "<name>.lock", so that one process at a time holds the marker. The
 * constructor settles the folder, through lockFolder when none is given, and take opens, checks
 * and locks the file there. The open descriptor in m_fd is the hold and lasts until the destructor
 * closes it. m_state starts as Unsafe, so the early returns only have to set m_problem.
 */
#include "shell/SingleInstance.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder that only `uid` can change: a real directory (no link) that it owns and
// that nobody else may write to or enter.
bool privateFolder(const struct stat& st, uid_t uid)
{
    // The mask 077 covers all group and other bits: 0700 leaves 0 and passes, 0755 leaves 055 and
    // fails.
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

} // namespace

QString SingleInstanceMarker::lockFolder(const QString& runtimeDir, const QString& tmpParent,
                                         uid_t uid, QString& problem)
{
    struct stat st
    {
    };
    // An unset, relative or too open runtime folder is no error; the search goes on below
    // tmpParent.
    if (runtimeDir.startsWith(u'/') &&
        ::lstat(QFile::encodeName(runtimeDir).constData(), &st) == 0 && privateFolder(st, uid))
        return runtimeDir;

    const QString fallback = tmpParent + QStringLiteral("/lingotak-") + QString::number(uid);
    const QByteArray path = QFile::encodeName(fallback);
    // EEXIST goes on to lstat and privateFolder, which judge whatever stands under that name,
    // whoever made it.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        problem = fallback + QStringLiteral(": ") + systemError(errno);
        return {};
    }
    if (::lstat(path.constData(), &st) != 0) {
        problem = fallback + QStringLiteral(": ") + systemError(errno);
        return {};
    }
    if (!privateFolder(st, uid)) {
        problem = fallback + QStringLiteral(" gehört nicht allein diesem Benutzer");
        return {};
    }
    return fallback;
}

SingleInstanceMarker::SingleInstanceMarker(const QString& name, const QString& folder)
{
    QString where = folder;
    if (where.isEmpty())
        where = lockFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"),
                           ::geteuid(), m_problem);
    // Without a folder the state stays Unsafe, and m_problem already holds lockFolder's reason.
    if (!where.isEmpty())
        take(where, name);
}

void SingleInstanceMarker::take(const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name + QStringLiteral(".lock");
    // Never through a link: a link planted in the folder must not make us create or
    // lock a file somewhere else.
    m_fd = ::open(QFile::encodeName(path).constData(),
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (m_fd < 0) {
        m_problem = path + QStringLiteral(": ") +
                    (errno == ELOOP ? QStringLiteral("ist ein Verweis") : systemError(errno));
        return;
    }
    struct stat st
    {
    };
    // fstat asks about the open descriptor, not the path, so the file checked is the one locked
    // below even if the name changes hands meanwhile.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        m_problem = path + QStringLiteral(" ist keine eigene Datei");
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = State::Held;
        return;
    }
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (error == EWOULDBLOCK)
        m_state = State::HeldElsewhere;
    else
        m_problem = path + QStringLiteral(": ") + systemError(error);
}

SingleInstanceMarker::~SingleInstanceMarker()
{
    // Closing drops the lock. The file itself stays: if it were removed, one run could hold the
    // old file while another locks a new one of the same name.
    if (m_fd >= 0)
        ::close(m_fd);
}
