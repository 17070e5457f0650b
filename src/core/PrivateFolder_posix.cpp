/*
 * Creates the folder chain one level at a time with POSIX calls, first the parts of base, then the
 * steps, which are held to stricter checks. The first failure ends the walk with problem set and
 * leaves the folders made so far in place.
 */
#include "core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it must be called straight after the failing call.
QString systemText(const QString& path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString privateFolder(const QString& base, const QStringList& steps, QString& problem)
{
    if (!base.startsWith(u'/')) {
        problem = QStringLiteral("Kein absoluter Pfad: ") + base;
        return {};
    }
    // Missing parents are made private as well, whatever the umask.
    QString folder;
    for (const QString& part : QDir::cleanPath(base).split(u'/', Qt::SkipEmptyParts)) {
        folder += u'/' + part;
        // An existing entry is accepted here without checking its type or owner.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            problem = systemText(folder);
            return {};
        }
    }
    for (qsizetype i = 0; i < steps.size(); ++i) {
        folder += u'/' + steps.at(i);
        const QByteArray path = QFile::encodeName(folder);
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            problem = systemText(folder);
            return {};
        }
        struct stat st
        {
        };
        // lstat does not follow links, so a link fails the S_ISDIR test even when it points to a
        // folder.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            problem = folder + QStringLiteral(" gehört nicht diesem Benutzer");
            return {};
        }
        if (i == steps.size() - 1 && (st.st_mode & 077) != 0 &&
            ::chmod(path.constData(), 0700) != 0) {
            problem = systemText(folder);
            return {};
        }
    }
    return folder;
}
