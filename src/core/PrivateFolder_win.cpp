#include "core/PrivateFolder.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>

// New folders take the rights of the one they are made in; below the user's local
// application data those are the profile's own. Every step must be a folder of its
// own, no link or junction that leads elsewhere.
QString privateFolder(const QString& base, const QStringList& steps, QString& problem)
{
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(base));
    if (!QDir::isAbsolutePath(folder)) {
        problem = QStringLiteral("Kein absoluter Pfad: ") + base;
        return {};
    }
    if (!QDir().mkpath(folder)) {
        problem = QDir::toNativeSeparators(folder) +
                  QStringLiteral(": der Ordner lässt sich nicht anlegen");
        return {};
    }
    for (const QString& step : steps) {
        folder += u'/' + step;
        if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir()) {
            problem = QDir::toNativeSeparators(folder) +
                      QStringLiteral(": der Ordner lässt sich nicht anlegen");
            return {};
        }
        if (!isRealFolder(folder)) {
            problem =
                QDir::toNativeSeparators(folder) + QStringLiteral(" gehört nicht diesem Benutzer");
            return {};
        }
    }
    return folder;
}
