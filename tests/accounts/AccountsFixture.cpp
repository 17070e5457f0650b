/*
 * Prepares the account rows, answers forms from a timer and runs two loopback web servers for
 * verification requests. The PHP server is a child process: its constructor returns once the port
 * accepts a connection or the attempt has failed, and its destructor ends the process. The other
 * server lives in the test's own event loop, where a new connection leads to readyRead and that to
 * answer(), so it replies only while events are handled. Its public fields are read at each
 * request, so a test can change them between two requests.
 */
#include "AccountsFixture.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

void loadAccounts(TestDatabase& db, const QString& hashOfGeheim1)
{
    // The hash and the texts with quotes and backslashes go in as bound values, so they reach the
    // table unchanged without any SQL escaping.
    db.clear();
    db.query(QStringLiteral(
                 "INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, "
                 "usr_lastname, active, change_pw) VALUES "
                 "(1, 'Demo', 'Kuvo', 'Demo', 'Benutzer', true, false), "
                 "(2, 'lena', 'Sonne7', 'Lena', 'Fischer', true, false), "
                 "(3, 'neu01', 'start1', 'Max', 'Neumann', true, true), "
                 "(4, 'twin', 'erste', 'Anna', 'Erste', true, false), "
                 "(5, 'twin', 'zweite', 'Berta', 'Zweite', true, false), "
                 "(6, 'leer', NULL, 'Leo', 'Leer', true, false), "
                 "(7, 'hash', ?, 'Hanna', 'Hash', true, false), "
                 "(8, ?, ?, 'Olaf', 'Brien', true, false), "
                 "(9, 'alt', 'alt1', 'Alt', 'Inaktiv', false, false), "
                 "(10, 'wartend', 'w1', 'Wanda', 'Wartend', true, true)"),
             {hashOfGeheim1, QStringLiteral("o'Brien; --\\"),
              QStringLiteral("x'\"; DROP TABLE usr_data; --")});
    // Explicit ids do not advance the sequence. After this the next generated id is 101, clear of
    // rows 1 to 10.
    db.run(QStringLiteral("SELECT setval(pg_get_serial_sequence('usr_data', 'usr_data_id'), 100)"));
}

void whenVisible(QWidget* form, std::function<void()> answer)
{
    // The timer has no parent and deletes itself on both ways out: the form is gone or has become
    // visible.
    auto* poll = new QTimer;
    QPointer<QWidget> target(form);
    QObject::connect(poll, &QTimer::timeout, [poll, target, answer = std::move(answer)] {
        if (!target) {
            poll->deleteLater();
            return;
        }
        if (!target->isVisible())
            return;
        // Stopped before answer() runs, since that may handle events itself and another tick would
        // call it again.
        poll->stop();
        poll->deleteLater();
        answer();
    });
    poll->start(20);
}

VerifyEndpoint::VerifyEndpoint(const ConnectionParams& db, const QString& dsn)
{
    m_port = closedPort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A null DSN, the default, is built from db; an empty but non-null one is passed on as given.
    env.insert(QStringLiteral("LT_VERIFY_DSN"),
               dsn.isNull() ? QStringLiteral("pgsql:host=%1;port=%2;dbname=%3")
                                  .arg(db.host)
                                  .arg(db.port)
                                  .arg(db.database)
                            : dsn);
    env.insert(QStringLiteral("LT_VERIFY_USER"), db.user);
    env.insert(QStringLiteral("LT_VERIFY_PASSWORD"), db.password);
    m_php.setProcessEnvironment(env);
    m_php.setStandardOutputFile(QProcess::nullDevice());
    m_php.setStandardErrorFile(QProcess::nullDevice());
    const QString dir = TestDatabase::sourceFile(QStringLiteral("tools/verify"));
    m_php.start(QStringLiteral("php"),
                {QStringLiteral("-d"), QStringLiteral("display_errors=0"), QStringLiteral("-S"),
                 QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-t"), dir,
                 dir + QStringLiteral("/veryfi_lt.php")});
    if (!m_php.waitForStarted(5000))
        return;
    QElapsedTimer waited;
    waited.start();
    // A started process need not be listening yet, so connect until it accepts, PHP exits or 10
    // seconds pass. In the last two cases isRunning() stays false.
    while (waited.elapsed() < 10000 && m_php.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            m_running = true;
            return;
        }
        QTest::qWait(50);
    }
}

VerifyEndpoint::~VerifyEndpoint()
{
    if (m_php.state() == QProcess::NotRunning)
        return;
    m_php.terminate();
    if (!m_php.waitForFinished(3000)) {
        m_php.kill();
        m_php.waitForFinished(3000);
    }
}

FakeVerifier::FakeVerifier(TestDatabase& db) : m_db(db)
{
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

void FakeVerifier::answer(QTcpSocket* socket)
{
    // The first data may hold only part of the request line; a later readyRead then calls again.
    if (!socket->canReadLine())
        return;
    // "HEAD /veryfi_lt.php?veryfi_id=... HTTP/1.1"
    const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
    socket->readAll();
    // value(1) is empty for a line without a second word, which gives an empty id instead of a
    // failure.
    const QUrl target(QString::fromLatin1(requestLine.value(1)));
    const QString id = QUrlQuery(target).queryItemValue(QStringLiteral("veryfi_id"));
    ids.append(id);
    if (!storeIp.isNull())
        m_db.query(QStringLiteral("INSERT INTO veryfi (veryfi_id, veryfi_ip) VALUES (?, ?)"),
                   {id, storeIp});
    if (status == 0)
        return;
    socket->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                      .arg(status)
                      .toLatin1());
    socket->disconnectFromHost();
}
