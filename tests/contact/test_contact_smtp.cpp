// Sending over SMTP against the local mail server: what arrives, login and
// connection failures, time limits, STARTTLS with certificate checks.
#include "SmtpSink.h"
#include "contact/MailError.h"
#include "contact/MailMessage.h"
#include "contact/SmtpClient.h"
#include "support/Ports.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace TestMail;

class ContactSmtpTest : public QObject
{
    Q_OBJECT

private:
    // Built with the same login that client() uses, so the default client is accepted.
    SmtpSink m_sink{User, Password};
    // True while m_sink was last started with a certificate; init() then starts it again without
    // one.
    bool m_tls = false;

    SmtpClient client() const
    {
        SmtpClient c;
        c.host = QStringLiteral("127.0.0.1");
        // Read anew on each call, because the server may be listening elsewhere after a restart.
        c.port = m_sink.port();
        c.user = User;
        c.password = Password;
        return c;
    }

    static QByteArray message(const QStringList& lines)
    {
        // Date and Message-ID are left unset here, and toBytes() still has to deliver a mail the
        // server can parse.
        MailMessage mail;
        mail.from = From;
        mail.to = To;
        mail.subject = QStringLiteral("Lingotak: Info Anfrage über das Demo-Kontaktformular");
        mail.bodyLines = lines;
        return mail.toBytes();
    }

    // Every connection the server saw has been closed again.
    bool allClosed() const { return m_sink.opened() > 0 && m_sink.opened() == m_sink.closed(); }

private slots:
    // One server for all tests (it takes a moment to start); each test sees only its own mails.
    void init()
    {
        // Qt Test calls init() before every data row, so a running plain server is kept and not
        // started again for each one.
        if (!m_sink.running() || m_tls) {
            m_tls = false;
            QVERIFY2(m_sink.start(), qPrintable(m_sink.error()));
        }
        m_sink.clear();
    }

    void delivers_data()
    {
        QTest::addColumn<QStringList>("lines");
        // In SMTP a line with a single dot ends the mail. Leading dots therefore have to be
        // doubled on the way out and reduced again by the server, and the lines must still match.
        QTest::addRow("dots at line starts")
            << QStringList{QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".Punkt"),
                           QStringLiteral("a.")};
        // The empty line in the middle and the no-break spaces at both ends must survive, so
        // nothing may be trimmed.
        QTest::addRow("German and typographic letters")
            << QStringList{QStringLiteral("Grüße aus Köln – „Maß“ ß € 😀"), QString(),
                           QStringLiteral("\u00A0x\u00A0")};
        // Text that looks like a header or a command has to stay in the body; delivers() checks
        // that the recipient list still holds one address.
        QTest::addRow("header-like lines") << QStringList{
            QStringLiteral("Bcc: x@evil.example"), QStringLiteral("RCPT TO:<x@evil.example>")};
        // 19 characters repeated 150 times make one line of 2850, which must come back unbroken.
        QTest::addRow("long line")
            << QStringList{QStringLiteral("Lange Nachricht ä. ").repeated(150)};
    }

    // The server's own mail parser reads exactly the sent lines back, for the one
    // recipient, after a login; the connection is closed afterwards.
    void delivers()
    {
        QFETCH(QStringList, lines);
        client().send(From, To, message(lines));

        const QList<QJsonObject> mails = m_sink.mails();
        QCOMPARE(mails.size(), 1);
        const QJsonObject& mail = mails.first();
        QCOMPARE(strings(mail[u"body_lines"]), lines);
        QCOMPARE(strings(mail[u"rcpt_tos"]), QStringList{To});
        QCOMPARE(mail[u"mail_from"].toString(), From);
        QCOMPARE(mail[u"auth_user"].toString(), User);
        QCOMPARE(mail[u"subject"].toString(),
                 QStringLiteral("Lingotak: Info Anfrage über das Demo-Kontaktformular"));
        QCOMPARE(strings(mail[u"defects"]), QStringList());
        // The server may notice the close a little after send() has returned, so this polls.
        // allClosed() also wants at least one connection, or 0 opened and 0 closed would pass.
        QTRY_VERIFY(allClosed());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::addRow("wrong password")
            << QStringLiteral("password") << QStringLiteral("Login denied");
        QTest::addRow("unknown user") << QStringLiteral("user") << QStringLiteral("Login denied");
        QTest::addRow("no login") << QStringLiteral("no login") << QStringLiteral("530");
        // No particular message is expected for this row; that a MailError comes at all is the
        // point.
        QTest::addRow("nobody listening") << QStringLiteral("closed port") << QString();
        QTest::addRow("no mail server set")
            << QStringLiteral("no host") << QStringLiteral("kein Mailserver");
    }

    // A failed send is a MailError; nothing is stored and the connection is closed.
    void failures()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        // Starts from settings that work, so the failure is due to the one value changed below.
        SmtpClient c = client();
        if (what == u"password")
            c.password = QStringLiteral("falsch");
        else if (what == u"user")
            c.user = QStringLiteral("jemand");
        else if (what == u"no login")
            c.user.clear();
        else if (what == u"closed port")
            c.port = closedPort();
        else if (what == u"no host")
            c.host.clear();

        try {
            c.send(From, To, message({QStringLiteral("x")}));
            // QFAIL leaves the test function, so the checks after the catch block run only when a
            // MailError was thrown.
            QFAIL("the send did not fail");
        } catch (const MailError& e) {
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
        QCOMPARE(m_sink.mails().size(), 0);
        // With a closed port or no host nothing reaches m_sink, and waiting for a connection to
        // close would fail. An empty host leaves the port unchanged, hence the second condition.
        if (c.port == m_sink.port() && !c.host.isEmpty())
            QTRY_VERIFY(allClosed());
    }

    // A server that takes the connection but never answers is given up after the
    // time limit.
    void hangingServerTimesOut()
    {
        QTcpServer silent; // the kernel completes the handshake; nobody ever speaks
        // Without a port given, the system picks a free one, which serverPort() then reports.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        SmtpClient c = client();
        c.port = silent.serverPort();
        c.totalTimeoutMs = 1500;
        QElapsedTimer clock;
        clock.start();
        try {
            c.send(From, To, message({QStringLiteral("x")}));
            QFAIL("the send did not fail");
        } catch (const MailError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Zeitüberschreitung")),
                     qPrintable(e.message()));
        }
        // The lower bound shows that the client really waited and was not refused at once; it
        // allows 100 ms of timer slack below the 1500. The upper one leaves room for a slow
        // machine.
        QVERIFY2(clock.elapsed() >= 1400 && clock.elapsed() < 5000,
                 qPrintable(QString::number(clock.elapsed())));
    }

    void serverStallsAfterData_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addRow("no answer to DATA") << QStringLiteral("data");
        QTest::addRow("no answer after the mail") << QStringLiteral("end");
    }

    // A server that goes silent after DATA is given up when the total time is up, the
    // goodbye included, while the window's thread goes on running its timers.
    void serverStallsAfterData()
    {
        QFETCH(QString, where);
        // A server of its own, so that the stall setting does not stay behind in m_sink for the
        // tests that follow.
        SmtpSink stalling{User, Password};
        stalling.setStall(where);
        QVERIFY2(stalling.start(), qPrintable(stalling.error()));
        SmtpClient c = client();
        c.port = stalling.port();
        c.totalTimeoutMs = 2000;
        int ticks = 0;
        QTimer paint;
        // Ticks are counted only while this thread's event loop runs. At one per 20 ms, 2 seconds
        // allow about 100; a send that blocked the thread would leave the count at 0, and the 20
        // asked for below leave a wide margin.
        connect(&paint, &QTimer::timeout, [&] { ++ticks; });
        paint.start(20);
        QElapsedTimer clock;
        clock.start();
        try {
            c.sendWhileWaiting(From, To, message({QStringLiteral("x")}));
            QFAIL("the send did not fail");
        } catch (const MailError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Zeitüberschreitung")),
                     qPrintable(e.message()));
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 1900 && elapsed < 4500, qPrintable(QString::number(elapsed)));
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QCOMPARE(stalling.mails().size(), 0);
        // Exactly one connection: the client must not try again after the timeout, and must not
        // leave the first one open.
        QTRY_VERIFY(stalling.opened() == 1 && stalling.closed() == 1);
    }

    void defaultTimeLimits()
    {
        const SmtpClient c;
        QVERIFY(c.connectTimeoutMs > 0 && c.connectTimeoutMs <= 10000);
        // The total has to be longer than the connect limit, or a slow connect would leave no time
        // for the mail itself.
        QVERIFY(c.totalTimeoutMs > c.connectTimeoutMs && c.totalTimeoutMs <= 45000);
    }

    // STARTTLS is taken when offered, and the server's certificate must be trusted.
    void startTls()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is needed to make a test certificate");
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess make;
        make.start(openssl,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                    QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
        // Set before the start, so that init() goes back to a plain server even if a check from
        // here on fails.
        m_tls = true;
        QVERIFY2(m_sink.start(0, cert, key), qPrintable(m_sink.error()));

        // Self-signed and not trusted: refused, nothing sent in the clear instead.
        QVERIFY_THROWS_EXCEPTION(MailError,
                                 client().send(From, To, message({QStringLiteral("geheim")})));
        // An empty store shows that the client did not fall back to an unencrypted send.
        QCOMPARE(m_sink.mails().size(), 0);

        SmtpClient trusting = client();
        // A self-signed certificate is its own issuer, so naming it as the CA file is enough to
        // make it trusted.
        trusting.caFile = cert;
        trusting.send(From, To, message({QStringLiteral("über TLS")}));
        const QList<QJsonObject> mails = m_sink.mails();
        QCOMPARE(mails.size(), 1);
        QVERIFY(mails.first()[u"tls"].toBool());
        QCOMPARE(strings(mails.first()[u"body_lines"]), QStringList{QStringLiteral("über TLS")});
        QTRY_VERIFY(allClosed());
    }
};

// Sets up an application object without a GUI, which the timers and sockets of these tests need.
QTEST_GUILESS_MAIN(ContactSmtpTest)
#include "test_contact_smtp.moc"
