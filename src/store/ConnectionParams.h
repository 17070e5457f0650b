#pragma once

#include <QList>
#include <QPair>
#include <QString>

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
    // Settings of the server session (name, value), such as statement_timeout. They
    // are sent with every connection, so a connection opened again after a lost link
    // has them too.
    QList<QPair<QString, QString>> sessionSettings;
};
