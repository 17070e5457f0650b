#pragma once

#include <QString>

// Where and as whom the program connects, and how long it waits.
struct ConnectionParams
{
    QString host;
    int port = 5432;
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
};
