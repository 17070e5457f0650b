#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The local mail server of tools/mail run as a child process on loopback, storing
// the mails it receives in a temporary folder. Each mail is read back as the
// server's JSON record (envelope, login, decoded subject, headers, body lines).
class SmtpSink
{
public:
    SmtpSink(const QString& user, const QString& password);
    ~SmtpSink();

    // Starts on port (0: a free one), offering STARTTLS when a certificate is given.
    // Returns false, with the server's output in error(), when it does not come up.
    bool start(int port = 0, const QString& certFile = {}, const QString& keyFile = {});
    void stop();
    // Makes the next start go silent at the DATA command ("data") or after the
    // mail ("end"); empty: answers as usual.
    void setStall(const QString& where) { m_stall = where; }
    // Removes the stored mails and the connection counts.
    void clear();
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    int port() const { return m_port; }
    QString error() const { return m_error; }
    QList<QJsonObject> mails() const;
    QString rawMail(int index) const;
    // Connections the server saw opened and closed since it last started.
    int opened() const;
    int closed() const;

private:
    QJsonObject connections() const;

    QString m_user;
    QString m_password;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
    QString m_stall;
};

// The login and addresses the mail tests use with the local mail server.
namespace TestMail {

inline const QString User = QStringLiteral("lingotak");
inline const QString Password = QStringLiteral("Pass wört 7!");
inline const QString From = QStringLiteral("lingotak@example.org");
inline const QString To = QStringLiteral("info@example.org");

// A JSON array of strings, as the mail server stores header and body lines.
inline QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list += v.toString();
    return list;
}

} // namespace TestMail
