#pragma once

#include <QString>

// Values read from config.xml. The DB fields keep the names the start-up code uses.
struct AppSettings
{
    QString strXMLPath;
    QString strDBServer;
    QString strDBPort;
    QString strDBMode;
    QString strDBUser = QStringLiteral("englishuser");
    QString strDBName = QStringLiteral("dblingotak");
    QString strDBPass;
    // TLS towards the database: libpq's sslmode and root certificate file. Empty
    // leaves libpq's own default (prefer, ~/.postgresql/root.crt).
    QString DBSSLMode;
    QString DBSSLRootCert;
    // Longest wait for one database statement, in seconds (DBTimeout).
    int DBTimeout = 10;
    // How a pooler between the program and the server shares server connections
    // (DBPooler): "transaction" (statements then run unnamed), "session", or empty
    // for none.
    QString DBPooler;
    // The database the password check connects to (DBLoginName): behind a pooler an
    // entry of its own with a small pool, so that a wave of logins never holds the
    // server connections the practice statements use. Empty: the check runs on the
    // program's one connection.
    QString DBLoginName;

    QString SMTPHost;
    int SMTPPort = 25;
    QString SMTPUser;
    QString SMTPPass;
    QString MailFrom;
    QString MailTo;

    QString VerifyBaseURL;

    // The demonstration account's pair, filled in by the demonstration button.
    QString DemoUser = QStringLiteral("Demo");
    QString DemoPass = QStringLiteral("Kuvo");
};
