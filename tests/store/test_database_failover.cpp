// A primary and its streaming standby on loopback (standby_cluster.sh): when the
// primary stops and the standby is promoted, the connection, which names both
// servers, finds the new primary by itself, and every write is stored once.
#include "store/Database.h"
#include "store/DbError.h"
#include "support/StandbyCluster.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUuid>

namespace {

const QString InsertSql =
    QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_input) VALUES (?, ?) "
                   "RETURNING usr_running_login_id");

} // namespace

class DatabaseFailoverTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandbyCluster> m_cluster;
    ConnectionParams m_params;

    int serverPort(Database& conn)
    {
        return conn.execRepeatable(QStringLiteral("SELECT inet_server_port() AS port"))
            .integer(QStringLiteral("port"));
    }

private slots:
    void initTestCase()
    {
        m_cluster = std::make_unique<StandbyCluster>();
        m_params = m_cluster->params();
    }

    void cleanupTestCase() { m_cluster.reset(); }

    void failoverIsAPassingFault()
    {
        Database conn(QStringLiteral("failover"));
        conn.setParams(m_params);
        conn.open();
        // Of the two, the one that takes writes.
        QCOMPARE(serverPort(conn), m_cluster->primaryPort());
        const QUuid before = QUuid::createUuid();
        const qint64 first = conn.insertOnce(before, InsertSql, {1, QStringLiteral("before")});

        m_cluster->stopPrimary();
        // The standby is promoted a while after the primary went away; meanwhile the
        // write waits, as for a restart.
        m_cluster->promoteLater(1500);
        QElapsedTimer timer;
        timer.start();
        const qint64 during =
            conn.insertOnce(QUuid::createUuid(), InsertSql, {2, QStringLiteral("during")});
        QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(timer.elapsed() < m_params.timeoutSeconds * 1000,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(m_cluster->waitForPromotion());
        QVERIFY(during != first);
        QCOMPARE(serverPort(conn), m_cluster->standbyPort());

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
