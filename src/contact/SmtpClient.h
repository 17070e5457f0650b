#pragma once

#include <QByteArray>
#include <QString>

// Sends one ready mail over SMTP with libcurl: one connection per send, closed
// when the send is over however it ends. Logs in with user name and password
// when a user name is set. The login and the mail never cross a network in the
// clear: STARTTLS is required unless the host is a loopback address (where a
// plain local server may stay plain; it is still used when offered), and port
// 465 speaks TLS from the start; server certificates are always verified.
// Throws MailError when anything fails, running out of time included. The call
// blocks until the mail is sent or the total time limit has run out, however
// the server behaves (see sendWhileWaiting for the window's thread).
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
    // The same, run beside the window's thread: the windows keep painting and their
    // timers run and typing goes on meanwhile, while clicks and the acting keys wait
    // until the send is over.
    void sendWhileWaiting(const QString& from, const QString& to, const QByteArray& message) const;

    // localhost, 127.0.0.0/8 or ::1: the only hosts reached without TLS.
    static bool isLoopback(const QString& host);

    // "smtp://host:port", or "smtps://" for port 465. Throws MailError for a host or
    // port that cannot be one.
    static QByteArray url(const QString& host, int port);
};
