/*
 * Runs a Python mail server as a child process and reads back the files it leaves. start() hands
 * over the settings and returns once the server has named its port; from then on both sides meet
 * only in the "mails" folder. The reading methods open the files afresh on each call, so results
 * can change while the server works. Stopping the server leaves the files readable until clear()
 * or destruction.
 */
#include "SmtpSink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

// A missing file or invalid JSON gives an empty object, so opened() and closed() then return 0.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

SmtpSink::SmtpSink(const QString& user, const QString& password)
    : m_user(user), m_password(password)
{
}

SmtpSink::~SmtpSink()
{
    stop();
}

bool SmtpSink::start(int port, const QString& certFile, const QString& keyFile)
{
    // QProcess refuses to start while its process is still running.
    stop();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed in the environment, the password stays off the command line, which process lists
    // show.
    env.insert(QStringLiteral("LT_SMTP_PASS"), m_password);
    m_process.setProcessEnvironment(env);
    QStringList args{QStringLiteral(LT_SOURCE_DIR "/tools/mail/smtp_sink.py"),
                     QStringLiteral("--dir"),
                     m_dir.filePath(QStringLiteral("mails")),
                     QStringLiteral("--port"),
                     QString::number(port),
                     QStringLiteral("--user"),
                     m_user};
    if (!certFile.isEmpty())
        args << QStringLiteral("--tls-cert") << certFile << QStringLiteral("--tls-key") << keyFile;
    if (!m_stall.isEmpty())
        args << QStringLiteral("--stall") << m_stall;
    m_process.start(QStringLiteral("/usr/bin/python3"), args);

    static const QRegularExpression listening(
        QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)"));
    // The 15 seconds cover the whole startup; if the child exits early, waitForReadyRead() returns
    // false and ends the loop sooner.
    QDeadlineTimer deadline(15000);
    QByteArray out;
    while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
        // Output is collected because the line may arrive in pieces.
        out += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            // Port 0 lets the server choose, so the real number is known only from this line.
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    m_error = QString::fromUtf8(out + m_process.readAllStandardError());
    stop();
    return false;
}

void SmtpSink::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QList<QJsonObject> SmtpSink::mails() const
{
    QDir dir(m_dir.filePath(QStringLiteral("mails")));
    QList<QJsonObject> result;
    // The pattern leaves out connections.json, and zero-padded names sort in numeric order.
    const QStringList names = dir.entryList({QStringLiteral("0*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        result += readJson(dir.filePath(name));
    return result;
}

QString SmtpSink::rawMail(int index) const
{
    // Files count from 1 with six digits: index 0 reads mails/000001.eml.
    QFile file(
        m_dir.filePath(QStringLiteral("mails/%1.eml").arg(index + 1, 6, 10, QLatin1Char('0'))));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 turns each byte into one character, so no byte of the raw mail is lost.
    return QString::fromLatin1(file.readAll());
}

QJsonObject SmtpSink::connections() const
{
    return readJson(m_dir.filePath(QStringLiteral("mails/connections.json")));
}

int SmtpSink::opened() const
{
    return connections().value(QStringLiteral("opened")).toInt();
}

int SmtpSink::closed() const
{
    return connections().value(QStringLiteral("closed")).toInt();
}

void SmtpSink::clear()
{
    QDir dir(m_dir.filePath(QStringLiteral("mails")));
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}
