/*
 * Reads the XDG environment variables for the data and cache folders and falls back on fixed
 * defaults; the settings folder is a constant.
 */
#include "platform/Folders.h"

#include <QDir>

QString commonAppDataFolder()
{
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    QString first = dirs.section(u':', 0, 0);
    if (first.isEmpty())
        first = QStringLiteral("/usr/local/share");
    // A lone "/" keeps its slash, since chopping it would leave an empty path; "/opt/share//"
    // becomes "/opt/share".
    while (first.size() > 1 && first.endsWith(u'/'))
        first.chop(1);
    return first;
}

QString systemSettingsFolder()
{
    return QStringLiteral("/etc/lingotak");
}

QString userDataHome()
{
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    return home.startsWith(u'/') ? home : QDir::homePath() + QStringLiteral("/.local/share");
}

QString userCacheHome()
{
    const QString home = qEnvironmentVariable("XDG_CACHE_HOME");
    return home.startsWith(u'/') ? home : QDir::homePath() + QStringLiteral("/.cache");
}
