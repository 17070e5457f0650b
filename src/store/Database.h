#pragma once

#include "store/Rows.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

struct ConnectionParams
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // Bounds one connection attempt, so a server that never answers cannot hang the program.
    int connectTimeoutSeconds = 3;
};

// The program's one database connection (ZConn). Statements run with bound values
// only; a closed connection opens itself on the next statement, and a connection the
// server dropped is opened again and the statement repeated once.
class Database
{
public:
    explicit Database(const QString& connectionName = QStringLiteral("ZConn"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setParams(const ConnectionParams& params);
    const ConnectionParams& params() const { return m_params; }

    // Throws DbConnectionError when the server cannot be reached or refuses the login.
    void open();
    void close();
    bool isOpen() const;

    // Runs one statement with "?" placeholders and returns its rows (none for an
    // update). Throws DbError with the server's text on failure.
    Rows exec(const QString& sql, const QVariantList& values = {});

    QString connectionName() const { return m_name; }

private:
    QSqlQuery& statement(const QString& sql);
    bool tryExec(const QString& sql, const QVariantList& values, Rows& rows, QString& error);
    bool connectionAlive();

    QString m_name;
    ConnectionParams m_params;
    QHash<QString, QSqlQuery> m_statements;
};

// Bound values of these types are sent as local wall-clock text, the way the
// program writes its times (the driver would otherwise send UTC).
QVariant boundValue(const QVariant& value);
