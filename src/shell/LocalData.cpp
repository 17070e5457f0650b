#include "shell/LocalData.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString computerTag()
{
    QString tag;
    for (const QChar c : QSysInfo::machineHostName()) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
        tag += safe ? c : QChar(u'_');
    }
    if (tag.isEmpty() || tag.startsWith(u'.'))
        tag.prepend(QStringLiteral("host"));
    return tag;
}

QString localDataFolder(const QString& dataHome, QString& problem)
{
    QString home = dataHome;
    if (home.isEmpty())
        home = qEnvironmentVariable("XDG_DATA_HOME");
    if (!home.startsWith(u'/'))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    const QString base = home + QStringLiteral("/lingotak");
    const QString folder = base + u'/' + computerTag();
    // Our own folders are private from their first moment.
    QDir().mkpath(home);
    for (const QString& step : {base, folder}) {
        if (::mkdir(QFile::encodeName(step).constData(), 0700) != 0 && errno != EEXIST) {
            problem = step + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
    }
    // Practice records and login ids are nobody else's business.
    const QByteArray path = QFile::encodeName(folder);
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        problem = folder + QStringLiteral(" gehört nicht diesem Benutzer");
        return {};
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        problem = folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    return folder;
}
