// A primary and its streaming standby on loopback (standby_cluster.sh): when the
// primary stops and the standby is promoted, the connection, which names both
// servers, finds the new primary by itself, and every write is stored once.
#include "store/Database.h"
#include "store/DbError.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace {

const QString InsertSql =
    QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_input) VALUES (?, ?) "
                   "RETURNING usr_running_login_id");

QString runCluster(const QStringList& args)
{
    QProcess script;
    script.start(QStringLiteral("bash"), QStringList{TestDatabase::sourceFile(
                                             QStringLiteral("tests/store/standby_cluster.sh"))} +
                                             args);
    if (!script.waitForFinished(180000) || script.exitCode() != 0)
        qFatal("standby_cluster.sh %s failed: %s", qPrintable(args.join(u' ')),
               script.readAllStandardError().constData());
    return QString::fromUtf8(script.readAllStandardOutput());
}

} // namespace

class DatabaseFailoverTest : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    int m_primaryPort = 0;
    int m_standbyPort = 0;
    ConnectionParams m_params;

    int serverPort(Database& conn)
    {
        return conn.execRepeatable(QStringLiteral("SELECT inet_server_port() AS port"))
            .integer(QStringLiteral("port"));
    }

private slots:
    void initTestCase()
    {
        QHash<QString, QString> made;
        for (const QString& line : runCluster({QStringLiteral("start")}).split(u'\n'))
            made.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        m_dir = made.value(QStringLiteral("DIR"));
        m_primaryPort = made.value(QStringLiteral("PRIMARY_PORT")).toInt();
        m_standbyPort = made.value(QStringLiteral("STANDBY_PORT")).toInt();
        QVERIFY(!m_dir.isEmpty() && m_primaryPort > 0 && m_standbyPort > 0);
        // As config.xml names them: DBHost "127.0.0.1,127.0.0.1", DBPort "p,s".
        m_params.host = QStringLiteral("127.0.0.1,127.0.0.1");
        m_params.ports = {m_standbyPort, m_primaryPort}; // the standby first, on purpose
        m_params.port = m_standbyPort;
        m_params.database = QStringLiteral("postgres");
        m_params.user = QStringLiteral("postgres");
        m_params.password = made.value(QStringLiteral("PASSWORD"));
        m_params.timeoutSeconds = 20; // a promotion takes a few seconds on a busy machine
    }

    void cleanupTestCase()
    {
        if (!m_dir.isEmpty())
            runCluster({QStringLiteral("remove"), m_dir});
    }

    void failoverIsAPassingFault()
    {
        Database conn(QStringLiteral("failover"));
        conn.setParams(m_params);
        conn.open();
        // Of the two, the one that takes writes.
        QCOMPARE(serverPort(conn), m_primaryPort);
        const QUuid before = QUuid::createUuid();
        const qint64 first = conn.insertOnce(before, InsertSql, {1, QStringLiteral("before")});

        runCluster({QStringLiteral("stop-primary"), m_dir});
        // The standby is promoted a while after the primary went away; meanwhile the
        // write waits, as for a restart.
        QProcess promote;
        QTimer::singleShot(1500, [&] {
            promote.start(
                QStringLiteral("bash"),
                {TestDatabase::sourceFile(QStringLiteral("tests/store/standby_cluster.sh")),
                 QStringLiteral("promote"), m_dir});
        });
        QElapsedTimer timer;
        timer.start();
        const qint64 during =
            conn.insertOnce(QUuid::createUuid(), InsertSql, {2, QStringLiteral("during")});
        QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(timer.elapsed() < m_params.timeoutSeconds * 1000,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(promote.state() == QProcess::NotRunning || promote.waitForFinished(60000));
        QCOMPARE(promote.exitCode(), 0);
        QVERIFY(during != first);
        QCOMPARE(serverPort(conn), m_standbyPort);

        // The receipt of the write before the failover came along with the rows: sent
        // again, it still writes nothing.
        QCOMPARE(conn.insertOnce(before, InsertSql, {1, QStringLiteral("before")}), first);
        const Rows rows = conn.execRepeatable(QStringLiteral(
            "SELECT usr_input FROM usr_running_login ORDER BY usr_running_login_id"));
        QCOMPARE(rows.count(), 2);
        QCOMPARE(rows.text(QStringLiteral("usr_input")), QStringLiteral("before"));
    }
};

QTEST_GUILESS_MAIN(DatabaseFailoverTest)
#include "test_database_failover.moc"
