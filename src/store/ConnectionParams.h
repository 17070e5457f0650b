#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

struct AppSettings;

// Where and as whom the program connects, and how long it waits.
struct ConnectionParams
{
    // One server, or several separated by commas (a primary and its standbys): the
    // connection goes to the first of them that takes writes.
    QString host;
    int port = 5432;
    // One port per host, where they differ; empty: port serves every host.
    QList<int> ports;
    QString database;
    QString user;
    QString password;
    // TLS: libpq's sslmode and root certificate file; empty leaves libpq's own
    // default (the environment, else prefer and ~/.postgresql/root.crt).
    QString sslMode;
    QString sslRootCert;
    // Bounds one connection attempt, so a server that never answers cannot hang the program.
    int connectTimeoutSeconds = 3;
    // Bounds every statement, reconnecting and repeating included (config.xml: DBTimeout).
    int timeoutSeconds = 10;
    // Settings (name, value) such as statement_timeout, in force for every statement.
    // They go with each statement's transaction, never into the server session, so a
    // pooler that hands the next transaction to another server connection, or a new
    // connection after a lost link, changes nothing.
    QList<QPair<QString, QString>> sessionSettings;
    // Every statement is parsed anew as the unnamed statement, so that nothing named
    // stays on the server connection: needed behind a pooler that shares server
    // connections by transaction (config.xml: DBPooler "transaction"). Otherwise each
    // statement is prepared once per connection under a name of its own.
    bool unnamedStatements = false;
    // The database the password check runs in, on a connection of its own made for
    // the login and closed after it (config.xml: DBLoginName). Behind a pooler it is
    // an entry with a small pool of its own, which the costly check cannot outgrow;
    // empty, or the same as database: the check runs on this connection.
    QString loginDatabase;
};

// The connection of the password check: params with the login's database, or
// nothing when the check runs on params' own connection.
std::optional<ConnectionParams> loginConnection(const ConnectionParams& params);

// The connection the settings name (DBHost, DBPort, DBName, DBUser, DBPass, DBTimeout,
// DBSSLMode, DBSSLRootCert, DBPooler, DBLoginName).
// DBHost may name several servers separated by commas (the connection goes to the
// one that takes writes), and DBPort one port for all or one per server.
// Throws ConvertError for a port that is not a plain number.
ConnectionParams connectionParams(const AppSettings& settings);

// DBPooler: "transaction" (or any other word but "session" and "none") says that a
// pooler shares server connections by transaction, so statements must run unnamed.
bool usesTransactionPooler(const QString& pooler);
