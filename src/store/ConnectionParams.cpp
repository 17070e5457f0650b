/*
 * Translates the program's settings into the parameters of the main connection, reducing the
 * pooler's mode to a single flag, and derives from those parameters the separate connection for
 * the password check.
 */
#include "store/ConnectionParams.h"

#include "core/AppSettings.h"
#include "core/ConfigReader.h"
#include "core/Text.h"

bool usesTransactionPooler(const QString& pooler)
{
    const QString mode = trimControls(pooler).toLower();
    // An unknown word counts as sharing, since unnamed statements also work without a pooler:
    // "SESSION" gives false, "statement" true.
    return !mode.isEmpty() && mode != QStringLiteral("session") && mode != QStringLiteral("none");
}

ConnectionParams connectionParams(const AppSettings& settings)
{
    ConnectionParams params;
    params.host = settings.strDBServer;
    // Several servers (DBHost "primary,standby") may have a port each: "5432,5433".
    if (settings.strDBPort.contains(u',')) {
        for (const QString& port : settings.strDBPort.split(u','))
            params.ports.append(parsePort(port.trimmed()));
        // A text with a comma splits into at least two parts, so a first port exists even for ",".
        params.port = params.ports.constFirst();
    } else {
        params.port = parsePort(settings.strDBPort);
    }
    params.database = settings.strDBName;
    params.user = settings.strDBUser;
    params.password = settings.strDBPass;
    params.timeoutSeconds = settings.DBTimeout;
    params.sslMode = settings.DBSSLMode;
    params.sslRootCert = settings.DBSSLRootCert;
    // A pooler that shares server connections by transaction would give a statement
    // prepared on one connection to a transaction on another.
    params.unnamedStatements = usesTransactionPooler(settings.DBPooler);
    params.loginDatabase = settings.DBLoginName;
    return params;
}

std::optional<ConnectionParams> loginConnection(const ConnectionParams& params)
{
    if (params.loginDatabase.isEmpty() || params.loginDatabase == params.database)
        return std::nullopt;
    ConnectionParams login = params;
    login.database = params.loginDatabase;
    // The copy names no further login database, so deriving a login connection from it again
    // yields nothing.
    login.loginDatabase.clear();
    return login;
}
