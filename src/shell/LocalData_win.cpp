#include "shell/LocalData.h"

#include "platform/Files.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

// Below the user's local application data, files are private by the profile's own
// rights (the user, the system and the administrators), which new folders inherit;
// what is checked here is that no link or junction leads elsewhere.

QByteArray machineId()
{
    return QSysInfo::machineUniqueId();
}

bool pathIsSafe(const QString& folder, QString& problem)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (!QDir::isAbsolutePath(clean)) {
        problem = QDir::toNativeSeparators(folder) + QStringLiteral(" ist kein absoluter Pfad");
        return false;
    }
    // The drive itself ("C:/") is no link; every folder below it is looked at.
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    QString path = parts.value(0);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        path += u'/' + parts.at(i);
        if (!isRealFolder(path)) {
            problem = QDir::toNativeSeparators(path) +
                      QStringLiteral(" ist kein Ordner (vielleicht ein Verweis)");
            return false;
        }
    }
    return true;
}

bool pathIsPrivate(const QString& folder, QString& problem)
{
    return pathIsSafe(folder, problem);
}

QString localDataFolder(const QString& dataHome, QString& problem, const QString& computer)
{
    QString home = dataHome.isEmpty() ? userDataHome() : dataHome;
    home = QDir::cleanPath(QDir::fromNativeSeparators(home));
    if (!QDir::isAbsolutePath(home)) {
        problem = QDir::toNativeSeparators(home) + QStringLiteral(" ist kein absoluter Pfad");
        return {};
    }
    if (!QDir().mkpath(home)) {
        problem = QDir::toNativeSeparators(home) +
                  QStringLiteral(": der Ordner lässt sich nicht anlegen");
        return {};
    }
    if (!pathIsSafe(home, problem))
        return {};
    const QString base = home + QStringLiteral("/lingotak");
    const QString folder = base + u'/' + computer;
    for (const QString& own : {base, folder}) {
        if (!QDir().mkdir(own) && !QFileInfo(own).isDir()) {
            problem = QDir::toNativeSeparators(own) +
                      QStringLiteral(": der Ordner lässt sich nicht anlegen");
            return {};
        }
        if (!isRealFolder(own)) {
            problem = QDir::toNativeSeparators(own) + QStringLiteral(" ist kein eigener Ordner");
            return {};
        }
    }
    return folder;
}

QString fallbackDataFolder(const QString&, QString& problem)
{
    problem = QStringLiteral("Unter Windows gibt es keinen Ausweichordner.");
    return {};
}
