/*
 * Finds the settings file, checks it and opens the tool's database connection from it.
 * adminConfigPath picks the path, and openAdminDatabase takes that path through existence,
 * readability, parsing and mode before it connects, so each obstacle gets a message of its own.
 * missingRightsText covers the later case in which the connection works but the server refuses a
 * statement to this login.
 */
#include "admin/AdminSettings.h"

#include "core/ConfigReader.h"
#include "errors/ErrorText.h"
#include "platform/Folders.h"
#include "store/ConnectionParams.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The longest the server works on one statement of the tool.
constexpr int StatementLimitSeconds = 60;

// The group named in the permission message; it has to match the group that owns the installed
// file.
const QString TeachersGroup = QStringLiteral("lingotak-lehrer");

} // namespace

QString adminConfigPath(const QString& given)
{
    // A path given by the caller is returned without a look at the disk, so a mistyped one is
    // reported by openAdminDatabase instead of being replaced by a default.
    if (!given.isEmpty())
        return given;
    const QString user =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("lingotak/admin.xml"));
    return QFileInfo::exists(user)
               ? user
               : systemSettingsFolder() + QDir::separator() + QStringLiteral("admin.xml");
}

std::unique_ptr<Database> openAdminDatabase(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw ConfigInvalid(
            QStringLiteral("Die Einstellungsdatei %1 fehlt. Sie kommt mit dem Paket "
                           "lingotak-admin; eine eigene Datei mit --config DATEI "
                           "angeben oder unter ~/.config/lingotak/admin.xml "
                           "ablegen.")
                .arg(path));
    // Existence is tested first because isReadable is also false for a missing file, which would
    // then be reported as a permission problem.
    if (!file.isReadable())
        throw ConfigInvalid(
            QStringLiteral("Keine Berechtigung, die Einstellungsdatei %1 zu lesen: sie enthält das "
                           "Datenbank-Passwort der Lehrkräfte und ist nur für root und die Gruppe "
                           "%2 lesbar. Die Schul-IT nimmt Sie mit „sudo adduser %3 %2“ in die "
                           "Gruppe auf (danach neu anmelden).")
                .arg(path, TeachersGroup, qEnvironmentVariable("USER", QStringLiteral("NAME"))));
    AppSettings settings;
    ConnectionParams params;
    try {
        settings = readConfig(path);
        params = connectionParams(settings);
    } catch (const LtError& e) {
        // Whatever goes wrong in parsing is rethrown as ConfigInvalid with the path, since the
        // inner message need not say which file it concerns.
        throw ConfigInvalid(QStringLiteral("Problem mit der Einstellungsdatei %1: %2")
                                .arg(path, standardErrorText(e)));
    }
    if (!isLocalMode(settings.strDBMode))
        throw ConfigInvalid(
            QStringLiteral("Problem mit der Einstellungsdatei %1: DBMode ist nicht „local“")
                .arg(path));
    // The server ends each statement of the tool after a minute (a report over years of
    // practice, a wait for another teacher's code lock); the tool waits a little longer,
    // so that the server's own message arrives.
    params.timeoutSeconds = StatementLimitSeconds + 5;
    // The unit belongs to the value: PostgreSQL reads a bare number here as milliseconds, so 60
    // without the s would end statements after 0.06 seconds.
    params.sessionSettings.append(
        {QStringLiteral("statement_timeout"), QStringLiteral("%1s").arg(StatementLimitSeconds)});
    auto db = std::make_unique<Database>(QStringLiteral("lingotak-admin"));
    db->setParams(params);
    try {
        db->open();
    } catch (const LtError& e) {
        // Names database, host and port, so that a wrong entry in the file can be told from a
        // server that is down.
        throw DbConnectionError(QStringLiteral("Keine Verbindung zur Datenbank %1 auf %2:%3: %4")
                                    .arg(params.database, params.host)
                                    .arg(params.port)
                                    .arg(standardErrorText(e)));
    }
    return db;
}

QString missingRightsText(const QString& path, const QString& serverMessage)
{
    return QStringLiteral(
               "Die Datenbank verweigert dem Login aus %1 das Recht dazu (%2). "
               "Lingotak für Lehrkräfte und lingotak-admin brauchen den Login der "
               "Lehrkräfte (Rolle lingotak_admin), nicht den der Schülerrechner aus config.xml: "
               "bitte DBUser und DBPass in %1 prüfen.")
        .arg(path, serverMessage.trimmed());
}
