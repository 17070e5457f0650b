/*
 * Makes the folders for an account's local data and checks that no other user can redirect the way
 * to them. localDataFolder creates what is missing down to the data home, has pathIsSafe walk that
 * path from the root, then makes and narrows its own two folders and puts the result to
 * pathIsPrivate. fallbackDataFolder makes one folder below the marker's and ends with the same
 * check. A failure leaves its reason in problem.
 */
#include "shell/LocalData.h"

#include "shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Call it directly after the failing system call, before another one can overwrite errno.
QString systemError(const QString& path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Makes the folder 0700 whatever the umask; an existing one is left to the checks.
bool makeFolder(const QString& folder, QString& problem)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) == 0) {
        // The umask cuts mkdir's mode but not chmod's: under umask 0277 the new folder would start
        // as 0500, which its owner could not write to.
        if (::chmod(path.constData(), 0700) != 0) {
            problem = systemError(folder);
            return false;
        }
        return true;
    }
    if (errno == EEXIST)
        return true;
    problem = systemError(folder);
    return false;
}

} // namespace

QByteArray machineId()
{
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The trim drops the line end; a file with nothing but blanks counts as missing, and the
        // next one is tried.
        const QByteArray id = f.read(64).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

bool pathIsSafe(const QString& folder, QString& problem)
{
    const uid_t uid = ::geteuid();
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    QString path;
    // Runs once more than there are parts: round 0 checks "/" itself, and for "/home/u" the next
    // two check "/home" and "/home/u".
    for (qsizetype i = 0; i <= parts.size(); ++i) {
        if (i > 0)
            path += u'/' + parts.at(i - 1);
        const QString shown = path.isEmpty() ? QStringLiteral("/") : path;
        struct stat st
        {
        };
        // lstat describes a link itself, so a link to a proper folder still fails the S_ISDIR test
        // below.
        if (::lstat(QFile::encodeName(shown).constData(), &st) != 0) {
            problem = systemError(shown);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            problem = shown + QStringLiteral(" ist kein Ordner (vielleicht ein Verweis)");
            return false;
        }
        // Another user who can change a folder on the way can swap what lies below.
        const bool othersMayChange =
            (st.st_uid != 0 && st.st_uid != uid) ||
            ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0);
        // A root-owned /tmp with mode 1777 passes, as the sticky bit keeps users from renaming or
        // deleting each other's entries; the same folder with 0777 fails.
        if (othersMayChange) {
            problem = shown + QStringLiteral(" kann von anderen Benutzern verändert werden");
            return false;
        }
    }
    return true;
}

bool pathIsPrivate(const QString& folder, QString& problem)
{
    if (!pathIsSafe(folder, problem))
        return false;
    struct stat st
    {
    };
    // Stricter than pathIsSafe for the last folder: root no longer passes as the owner for another
    // user, and a mere read bit for the group fails, as 0740 & 077 leaves 040.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        problem = folder + QStringLiteral(" gehört nicht allein diesem Benutzer");
        return false;
    }
    return true;
}

QString localDataFolder(const QString& dataHome, QString& problem, const QString& computer)
{
    QString home = dataHome;
    if (home.isEmpty())
        home = qEnvironmentVariable("XDG_DATA_HOME");
    // Catches an unset variable and a relative path alike, whichever source the value came from.
    if (!home.startsWith(u'/'))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    home = QDir::cleanPath(home);
    const QString base = home + QStringLiteral("/lingotak");
    const QString folder = base + u'/' + computer;

    // The folders on the way that are missing are made private from their first
    // moment, whatever the umask; the way to the data home is checked before anything
    // is made below it.
    QStringList missing;
    // Climbs until something exists. Prepending puts parents first, the order they must be made
    // in: with only "/home/u" there, the list is "/home/u/.local", "/home/u/.local/share".
    for (QString step = home; step.size() > 1; step = QFileInfo(step).path()) {
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(step).constData(), &st) == 0)
            break;
        missing.prepend(step);
    }
    for (const QString& step : missing)
        if (!makeFolder(step, problem))
            return {};
    if (!pathIsSafe(home, problem))
        return {};

    // Practice records and login ids are nobody else's business: each of our folders
    // is checked before the next is made in it, and narrowed when another's hand
    // made it wider.
    for (const QString& own : {base, folder}) {
        // Whatever already stands under this name passes too, since makeFolder takes EEXIST for
        // success; the lstat below then turns away links, plain files and other users' folders.
        if (!makeFolder(own, problem))
            return {};
        const QByteArray path = QFile::encodeName(own);
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            problem = own + QStringLiteral(" gehört nicht diesem Benutzer");
            return {};
        }
        // chmod follows links, so it must come after lstat has shown a real folder of this user.
        if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
            problem = systemError(own);
            return {};
        }
    }
    if (!pathIsPrivate(folder, problem))
        return {};
    return folder;
}

QString fallbackDataFolder(const QString& markerFolder, QString& problem)
{
    QString where = markerFolder;
    // lockFolder fills problem itself when it finds no folder, so the empty return below needs no
    // text of its own.
    if (where.isEmpty())
        where = SingleInstanceMarker::lockFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                                 QStringLiteral("/tmp"), ::geteuid(), problem);
    if (where.isEmpty())
        return {};
    const QString folder = where + QStringLiteral("/daten");
    const QByteArray path = QFile::encodeName(folder);
    // A failed mkdir is not reported here: pathIsPrivate finds the path missing or judges what
    // stands there. Unlike in localDataFolder, an existing folder with wider rights is refused,
    // not narrowed.
    if (::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700);
    if (!pathIsPrivate(folder, problem))
        return {};
    return folder;
}
