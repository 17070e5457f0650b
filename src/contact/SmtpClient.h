#pragma once

#include <QByteArray>
#include <QString>

// Sends one ready mail over SMTP with libcurl: one connection per send, closed
// when the send is over however it ends. Logs in with user name and password
// when a user name is set, uses STARTTLS whenever the server offers it and
// implicit TLS on port 465; server certificates are always verified.
// Throws MailError when anything fails, running out of time included.
class SmtpClient
{
public:
    QString host;
    int port = 25;
    QString user;
    QString password;
    int connectTimeoutMs = 5000; // until the server is reached
    int totalTimeoutMs = 30000;  // for the whole send
    QString caFile;              // further trusted certificates (PEM); empty: the system's

    void send(const QString& from, const QString& to, const QByteArray& message) const;

    // "smtp://host:port", or "smtps://" for port 465. Throws MailError for a host or
    // port that cannot be one.
    static QByteArray url(const QString& host, int port);
};
