// The connection under a school network's faults, through a loopback proxy and with
// server restarts: every wait ends by the deadline, and every write is stored once
// or not at all.
#include "store/Database.h"
#include "store/DbError.h"
#include "support/FaultProxy.h"
#include "support/TestDatabase.h"
#include "support/TestPooler.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace {

// Both the statement and the connect deadline of the proxied connection. Delays in the data rows,
// such as 1200 ms of refusal, have to stay well below these 2000 ms, or a case meant to succeed
// runs into the deadline.
constexpr int TimeoutSeconds = 2;
// Every wait ends by the deadline; this much more is allowed for the cancel and the
// report.
constexpr int GraceMs = 2000;

// RETURNING hands back the new row's key. insertOnce gives the same key again when a receipt is
// repeated, which is how the tests tell a repeated write from a second one.
const QString InsertSql =
    QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_input) VALUES (?, ?) "
                   "RETURNING usr_running_login_id");

} // namespace

// Faults are made on one path and checked on another: m_conn reaches the server through m_proxy,
// while m_db talks to it directly and so can seed and count rows even while the proxy stalls or
// refuses. Each data row starts in init() with emptied tables, a passing proxy, a new receipt and
// a newly opened connection. act() sends the statement under test, and the test then compares the
// time taken, the kind of error and the number of stored rows.
class DatabaseFaultTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the connection goes before the proxy it runs
    // through, and the proxy before the database behind it.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<Database> m_conn;
    // Renewed for each data row but kept within it, so calling act() twice in one test sends the
    // same write again and not a new one.
    QUuid m_receipt;

    // The owner's parameters with only the port and the two deadlines changed. The host stays, so
    // the proxy has to be reachable under the database's own host name.
    ConnectionParams proxied() const
    {
        ConnectionParams p = m_db->ownerParams();
        p.port = m_proxy->port();
        p.timeoutSeconds = TimeoutSeconds;
        p.connectTimeoutSeconds = TimeoutSeconds;
        return p;
    }

    // Asks through m_db, not the connection under test, so the answer doesn't depend on the
    // proxy's state. The table name is put into the SQL as it is, so pass literals only.
    int count(const QString& table)
    {
        return m_db->query(QStringLiteral("SELECT count(*) AS n FROM ") + table)
            .integer(QStringLiteral("n"));
    }

    // One statement of each kind the program sends; the value it gives back.
    qint64 act(Database& conn, const QString& action)
    {
        // No test stores 'x', so the count is 0; only whether and when the answer comes matters
        // here.
        if (action == QStringLiteral("read"))
            return conn
                .execRepeatable(
                    QStringLiteral(
                        "SELECT count(*) AS n FROM usr_running_login WHERE usr_input = ?"),
                    {QStringLiteral("x")})
                .value(QStringLiteral("n"))
                .toLongLong();
        // Needs a row with key 1, which the tests insert beforehand. It sets a fixed value, so
        // carrying it out twice leaves the same 3 as once.
        if (action == QStringLiteral("update"))
            return conn
                .execRepeatable(
                    QStringLiteral("UPDATE usr_running_login SET exercise_level = ? "
                                   "WHERE usr_running_login_id = ? RETURNING exercise_level"),
                    {3, 1})
                .integer(QStringLiteral("exercise_level"));
        if (action == QStringLiteral("insert once"))
            return conn.insertOnce(m_receipt, InsertSql, {1, QStringLiteral("answer")});
        // If the receipt is already stored, lt_new is empty, so neither the row nor a receipt is
        // inserted. Row and receipt are written by one statement and are therefore stored together
        // or not at all, which makes it fit for execRepeatable.
        if (action == QStringLiteral("receipted insert")) {
            // A write that checks its receipt itself, as a run's wrong answers do.
            conn.execRepeatable(
                QStringLiteral(
                    "WITH lt_new AS (SELECT ?::uuid AS receipt WHERE NOT EXISTS "
                    "  (SELECT 1 FROM write_receipt WHERE receipt = ?::uuid)), "
                    "lt_row AS (INSERT INTO usr_running_login (usr_login_id, usr_input) "
                    "  SELECT 1, 'answer' FROM lt_new RETURNING usr_running_login_id), "
                    "lt_receipt AS (INSERT INTO write_receipt (receipt, row_id, written_at) "
                    "  SELECT n.receipt, r.usr_running_login_id, now() FROM lt_new n, lt_row r) "
                    "SELECT count(*) AS n FROM lt_row"),
                {m_receipt, m_receipt});
            // The statement above returns only a count, 1 when it wrote and 0 when the receipt was
            // known. The key is looked up by receipt so that both cases give back the same value.
            return m_db
                ->query(QStringLiteral("SELECT row_id FROM write_receipt WHERE receipt = ?"),
                        {m_receipt})
                .value(QStringLiteral("row_id"))
                .toLongLong();
        }
        // Sent with exec and without a receipt: once its answer is lost, nothing tells whether it
        // was stored, so it must be reported and not sent again.
        if (action == QStringLiteral("plain insert"))
            return conn.exec(InsertSql, {1, QStringLiteral("answer")})
                .value(QStringLiteral("usr_running_login_id"))
                .toLongLong();
        // Ends the whole test program, so a misspelt action in a data row can't pass as a result.
        qFatal("unknown action");
    }

private slots:
    // Runs once, before any init(). A setting made by ALTER DATABASE holds only for sessions begun
    // afterwards, so it has to come before the connections under test are opened.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("faults"));
        // The suite's server skips waiting for the disk; a crash must not take back
        // what it confirmed here.
        m_db->run(
            QStringLiteral("ALTER DATABASE \"%1\" SET synchronous_commit = on").arg(m_db->name()));
        m_proxy = std::make_unique<FaultProxy>(m_db->ownerParams().host,
                                               quint16(m_db->ownerParams().port));
    }

    // Runs before every data row. The proxy must pass again before open(), as the connection is
    // made through it.
    void init()
    {
        m_db->clear();
        m_proxy->pass();
        m_receipt = QUuid::createUuid();
        m_conn = std::make_unique<Database>(QStringLiteral("faulty"));
        m_conn->setParams(proxied());
        m_conn->open();
    }

    // QtTest calls this after a failed check too, so a test that returned early with the proxy
    // stalled or refusing doesn't leave it that way.
    void cleanup()
    {
        m_conn.reset();
        m_proxy->pass();
    }

    void stallEndsAtTheDeadline_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("connected"); // false: the stall meets a connection attempt
        QTest::newRow("read") << "read" << true;
        QTest::newRow("update by key") << "update" << true;
        QTest::newRow("insert once") << "insert once" << true;
        QTest::newRow("insert once, connecting") << "insert once" << false;
    }

    // The error has to come between 1900 and 4000 ms: not before the deadline is used up, and not
    // much after it.
    void stallEndsAtTheDeadline()
    {
        QFETCH(QString, action);
        QFETCH(bool, connected);
        // One row from the start gives the update its target and makes the expected counts 1 for
        // nothing added and 2 for one insert.
        m_db->run(QStringLiteral("INSERT INTO usr_running_login (usr_login_id) VALUES (0)"));
        if (!connected)
            m_conn->close();
        m_proxy->stall();
        bool ticked = false; // timers and painting go on during the wait
        // This fires only if the waiting connection keeps the event loop running. 300 ms lies far
        // enough inside the 2000 ms for the tick to come before the error.
        QTimer::singleShot(300, [&] { ticked = true; });
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(DbConnectionError, act(*m_conn, action));
        QVERIFY2(timer.elapsed() < TimeoutSeconds * 1000 + GraceMs,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(timer.elapsed() >= TimeoutSeconds * 1000 - 100,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(ticked);
        // After a stall the link can't be relied on to be in step with the server, so it is given
        // up, unlike that of a statement the server confirmed as stopped.
        QVERIFY(!m_conn->isOpen());

        // The held statement never reached the server; the next action connects anew.
        m_proxy->pass();
        QCOMPARE(count(QStringLiteral("usr_running_login")), 1);
        // The same receipt is used again. Had the stalled attempt left a receipt behind, this call
        // would add no row and the count would stay at 1.
        act(*m_conn, action);
        QCOMPARE(count(QStringLiteral("usr_running_login")),
                 action == QStringLiteral("insert once") ? 2 : 1);
    }

    void stallIsReportedInGermanWithinTheDeadline_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("read") << "read";
        QTest::newRow("insert once") << "insert once";
        QTest::newRow("connecting") << "connecting";
        QTest::newRow("commit") << "commit";
    }

    // Cancelling and giving up the link add nothing noticeable to the wait.
    void stallIsReportedInGermanWithinTheDeadline()
    {
        QFETCH(QString, step);
        // Tighter than GraceMs: the report has to arrive within 2400 ms.
        constexpr int MarginMs = 400;
        if (step == QStringLiteral("connecting"))
            m_conn->close();
        // The transaction is opened and filled before the stall, so that the COMMIT alone meets
        // it.
        if (step == QStringLiteral("commit")) {
            m_conn->exec(QStringLiteral("BEGIN"));
            m_conn->exec(InsertSql, {1, QStringLiteral("in the transaction")});
        }
        m_proxy->stall();
        QElapsedTimer timer;
        timer.start();
        try {
            if (step == QStringLiteral("commit"))
                m_conn->exec(QStringLiteral("COMMIT"));
            else
                act(*m_conn, step == QStringLiteral("read") ? QStringLiteral("read")
                                                            : QStringLiteral("insert once"));
            QFAIL("no error");
        } catch (const DbConnectionError& e) {
            QVERIFY2(timer.elapsed() < TimeoutSeconds * 1000 + MarginMs,
                     qPrintable(QString::number(timer.elapsed())));
            QVERIFY2(e.message().contains(
                         QStringLiteral("nicht innerhalb von %1 Sekunden").arg(TimeoutSeconds)) ||
                         e.message().contains(QStringLiteral("unbekannt")),
                     qPrintable(e.message()));
            QVERIFY(e.isTemporary());
            // No server error gets through a stalled proxy, so the state has to be filled in on
            // the client's side.
            QVERIFY(!e.sqlState().isEmpty());
            // A COMMIT without an answer may or may not have been carried out.
            QCOMPARE(e.className() == QStringLiteral("DbCommitUnknownError"),
                     step == QStringLiteral("commit"));
        }
        m_proxy->pass();
        // The same object works again without being reopened by the test. After the commit step
        // this also shows that a failed COMMIT ends the transaction, as statements in a lost one
        // would still be refused.
        QCOMPARE(m_conn->execRepeatable(QStringLiteral("SELECT 1 AS one"))
                     .integer(QStringLiteral("one")),
                 1);
    }

    void passingRefusalIsWaitedOut_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<int>("liftedMs"); // -1: never
        QTest::newRow("plain insert, disk full") << "plain insert"
                                                 << "53100" << 600;
        QTest::newRow("insert once, read-only standby") << "insert once"
                                                        << "25006" << 600;
        QTest::newRow("insert once, deadlock") << "insert once"
                                               << "40P01" << 300;
        QTest::newRow("update, serialisation failure") << "update"
                                                       << "40001" << 300;
        QTest::newRow("insert once, lock not available") << "insert once"
                                                         << "55P03" << 300;
        QTest::newRow("insert once, disk full for good") << "insert once"
                                                         << "53100" << -1;
        QTest::newRow("plain insert, not null violation") << "plain insert"
                                                          << "23502" << 300;
    }

    // A refused statement changed nothing: one refused for a passing reason is sent
    // again until the deadline, one refused for its data at once reported.
    void passingRefusalIsWaitedOut()
    {
        QFETCH(QString, action);
        QFETCH(QString, sqlState);
        QFETCH(int, liftedMs);
        // Inserted before the trigger exists, which would refuse it. The update needs it as well:
        // a row trigger doesn't fire when no row matches.
        m_db->run(QStringLiteral("INSERT INTO usr_running_login (usr_login_id) VALUES (0)"));
        // Raises the data row's SQLSTATE for every insert or update, so the server itself refuses
        // the statement over an intact link. As it fires before the row is written, nothing is
        // stored.
        m_db->run(QStringLiteral(
                      "CREATE OR REPLACE FUNCTION lt_refuse_state() RETURNS trigger LANGUAGE "
                      "plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused for a while' USING ERRCODE "
                      "= '%1'; END $$; CREATE TRIGGER lt_refuse_state BEFORE INSERT OR UPDATE "
                      "ON usr_running_login FOR EACH ROW EXECUTE FUNCTION lt_refuse_state()")
                      .arg(sqlState));
        // Which states count as passing is asked of DbError itself; the test checks how the
        // connection acts on that answer.
        const bool passing = DbError::isTemporarySqlState(sqlState.toLatin1());
        bool lifted = false;
        // Fires while act() is waiting between attempts and removes the trigger through m_db's own
        // session, so that a later attempt succeeds.
        if (liftedMs >= 0)
            QTimer::singleShot(liftedMs, [this, &lifted] {
                m_db->run(QStringLiteral("DROP TRIGGER lt_refuse_state ON usr_running_login"));
                lifted = true;
            });
        QElapsedTimer timer;
        timer.start();
        try {
            act(*m_conn, action);
            // Success is right only when the state is a passing one and the trigger was lifted.
            QVERIFY2(passing && liftedMs >= 0, "stored despite the refusal");
            QVERIFY(timer.elapsed() >= liftedMs);
        } catch (const DbConnectionError& e) {
            QFAIL(qPrintable(e.message()));
        } catch (const DbError& e) {
            QCOMPARE(e.sqlState(), sqlState.toLatin1());
            QCOMPARE(e.isTemporary(), passing);
            // A passing refusal may be reported only after 900 ms or more of trying, a lasting one
            // within the first second.
            if (passing)
                QVERIFY(timer.elapsed() >= TimeoutSeconds * 1000 - 1100);
            else
                QVERIFY(timer.elapsed() < 1000);
        }
        // The not null violation is reported before the 300 ms are over. The pending timer writes
        // to the local variable and drops the trigger, so it has to run before this function
        // returns.
        if (liftedMs >= 0)
            QTRY_VERIFY(lifted);
        // Still there when it was never lifted. Left behind, it would make the next row's CREATE
        // TRIGGER fail.
        m_db->run(QStringLiteral("DROP TRIGGER IF EXISTS lt_refuse_state ON usr_running_login"));
        const int rows = count(QStringLiteral("usr_running_login"));
        // The seeded row plus the insert that got through make 2. An update adds no row, and a
        // refusal that stays adds none either.
        QCOMPARE(rows, passing && liftedMs >= 0 && action != QStringLiteral("update") ? 2 : 1);
    }

    // The row counts include the seeded row. The plain insert reaches 3 by the seed, the insert
    // that prepares the statement and the one whose answer is lost.
    void lostAnswerWritesOnce_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("drops");     // answers lost in a row
        QTest::addColumn<bool>("reported"); // the action ends in a DbConnectionError
        QTest::addColumn<int>("rows");      // wrong-answer rows afterwards
        QTest::newRow("read") << "read" << 1 << false << 1;
        QTest::newRow("update by key") << "update" << 2 << false << 1;
        QTest::newRow("insert once") << "insert once" << 1 << false << 2;
        QTest::newRow("insert once, three answers lost") << "insert once" << 3 << false << 2;
        QTest::newRow("receipted insert, two answers lost")
            << "receipted insert" << 2 << false << 2;
        // Not repeatable: reported, and stored by the server once.
        QTest::newRow("plain insert") << "plain insert" << 1 << true << 3;
    }

    void lostAnswerWritesOnce()
    {
        QFETCH(QString, action);
        QFETCH(int, drops);
        QFETCH(bool, reported);
        QFETCH(int, rows);
        m_db->run(QStringLiteral("INSERT INTO usr_running_login (usr_login_id) VALUES (0)"));
        m_conn->exec(QStringLiteral("SELECT 1")); // the session is set up
        if (reported)
            act(*m_conn, action); // prepared: the answer lost is that of the insert itself
        // The proxy counts over its whole life, so only the difference belongs to this data row.
        const int droppedBefore = m_proxy->dropped();
        m_proxy->dropAfterReplies(drops);
        QElapsedTimer timer;
        timer.start();
        qint64 result = -1;
        if (reported)
            QVERIFY_THROWS_EXCEPTION(DbConnectionError, act(*m_conn, action));
        else
            result = act(*m_conn, action);
        QVERIFY(timer.elapsed() < TimeoutSeconds * 1000 + GraceMs);
        // Proves that the faults really happened; otherwise the test could pass on an undisturbed
        // link.
        QCOMPARE(m_proxy->dropped() - droppedBefore, drops);
        QCOMPARE(count(QStringLiteral("usr_running_login")), rows);
        if (action == QStringLiteral("insert once") ||
            action == QStringLiteral("receipted insert")) {
            const Rows stored = m_db->query(
                QStringLiteral(
                    "SELECT usr_running_login_id FROM usr_running_login WHERE usr_input = ?"),
                {QStringLiteral("answer")});
            QCOMPARE(stored.count(), 1);
            // The key given back after the repeats must be that of the one stored row, not of an
            // attempt that wrote nothing.
            QCOMPARE(stored.value(QStringLiteral("usr_running_login_id")).toLongLong(), result);
            // Sent again later, as after a reported failure: still the one row.
            QCOMPARE(act(*m_conn, action), result);
            QCOMPARE(count(QStringLiteral("usr_running_login")), rows);
        }
        if (action == QStringLiteral("update"))
            QCOMPARE(result, 3);
    }

    void refusedServerIsWaitedForUntilTheDeadline_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("refusedMs"); // -1: for good
        QTest::newRow("read, back after 700 ms") << "read" << 700;
        QTest::newRow("insert once, back after 1200 ms") << "insert once" << 1200;
        QTest::newRow("insert once, gone for good") << "insert once" << -1;
    }

    void refusedServerIsWaitedForUntilTheDeadline()
    {
        QFETCH(QString, action);
        QFETCH(int, refusedMs);
        // Makes sure a working session exists, so that refuse() breaks a link in use as well as
        // turning away new ones.
        m_conn->exec(QStringLiteral("SELECT 1"));
        m_proxy->refuse(); // ends the open link too
        // Runs from the event loop while act() is waiting, so the server comes back in the middle
        // of the action.
        if (refusedMs >= 0)
            QTimer::singleShot(refusedMs, [this] { m_proxy->pass(); });
        QElapsedTimer timer;
        timer.start();
        if (refusedMs < 0) {
            QVERIFY_THROWS_EXCEPTION(DbConnectionError, act(*m_conn, action));
            QVERIFY(timer.elapsed() < TimeoutSeconds * 1000 + GraceMs);
            QCOMPARE(count(QStringLiteral("usr_running_login")), 0);
        } else {
            act(*m_conn, action);
            // Nothing can get through before the proxy passes again, so a quicker success would
            // mean the refusal had no effect. No row is seeded in this test, which leaves 0 rows
            // after the read and 1 after the insert.
            QVERIFY(timer.elapsed() >= refusedMs);
            QCOMPARE(count(QStringLiteral("usr_running_login")),
                     action == QStringLiteral("read") ? 0 : 1);
        }
    }

    void overlongStatementIsStoppedAndItsLinkKept_data()
    {
        QTest::addColumn<bool>("pooled"); // through PgBouncer with one server connection
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("direct") << false << false;
        QTest::newRow("through the pooler") << true << true;
    }

    // Near the deadline the server is asked to stop the statement; once it has, the
    // link is whole and stays, so that a busy server does not also get a new login.
    void overlongStatementIsStoppedAndItsLinkKept()
    {
        QFETCH(bool, pooled);
        QFETCH(bool, unnamed);
        std::unique_ptr<TestPooler> pooler;
        ConnectionParams params = m_db->ownerParams();
        // With a single server connection behind the pooler, a statement left running would block
        // the next one, and the session number compared below can't differ just because another
        // pooled session was picked.
        if (pooled) {
            pooler = std::make_unique<TestPooler>(
                *m_db, QStringList{params.user},
                QMap<QString, QString>{{QStringLiteral("default_pool_size"), QStringLiteral("1")},
                                       {QStringLiteral("max_db_connections"), QStringLiteral("1")},
                                       {QStringLiteral("reserve_pool_size"), QStringLiteral("0")}});
            params = pooler->through(params);
        }
        params.timeoutSeconds = TimeoutSeconds;
        params.unnamedStatements = unnamed;
        Database conn(QStringLiteral("stopped"));
        conn.setParams(params);
        const QString pidSql = QStringLiteral("SELECT pg_backend_pid() AS pid");
        // The server process number identifies the session; getting the same one later proves that
        // no new login took place.
        const int pid = conn.execRepeatable(pidSql).integer(QStringLiteral("pid"));
        QElapsedTimer timer;
        timer.start();
        try {
            // 30 seconds is far beyond the 2 second deadline, so the statement can end in time
            // only by being stopped.
            conn.execRepeatable(QStringLiteral("SELECT pg_sleep(?)"), {30});
            QFAIL("no error");
        } catch (const DbConnectionError& e) {
            QVERIFY2(e.message().contains(
                         QStringLiteral("nicht innerhalb von %1 Sekunden").arg(TimeoutSeconds)),
                     qPrintable(e.message()));
        }
        QVERIFY2(timer.elapsed() < TimeoutSeconds * 1000 + 400,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(conn.isOpen());
        // The same server session answers, idle again.
        QCOMPARE(conn.execRepeatable(pidSql).integer(QStringLiteral("pid")), pid);
        // Asked over another session. The pattern doesn't match this query itself, whose text
        // begins with SELECT count.
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity "
                                            "WHERE query LIKE 'SELECT pg_sleep%' AND state = "
                                            "'active'"))
                     .integer(QStringLiteral("n")),
                 0);
    }

    // Repeating a statement on a new link would run it outside its transaction, without the work
    // lost before it. Every statement therefore fails until COMMIT or ROLLBACK ends the
    // transaction.
    void lostTransactionIsNeverRepeated()
    {
        m_conn->exec(QStringLiteral("BEGIN"));
        m_conn->exec(InsertSql, {1, QStringLiteral("in the transaction")});
        m_proxy->dropLinks();
        // Gives the event loop time to notice the broken link before the next statement.
        QTest::qWait(100);
        QVERIFY_THROWS_EXCEPTION(DbConnectionError,
                                 m_conn->exec(InsertSql, {2, QStringLiteral("after")}));
        // Until the transaction is ended, nothing runs outside it.
        QVERIFY_THROWS_EXCEPTION(DbConnectionError, m_conn->exec(QStringLiteral("SELECT 1")));
        // COMMIT has to fail, as the insert is gone, but it also ends the transaction, so the
        // SELECT after the count works again.
        QVERIFY_THROWS_EXCEPTION(DbConnectionError, m_conn->exec(QStringLiteral("COMMIT")));
        QCOMPARE(count(QStringLiteral("usr_running_login")), 0);
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT 1 AS one")).integer(QStringLiteral("one")), 1);

        // The same when the answer of a statement inside it is lost.
        m_conn->exec(QStringLiteral("BEGIN"));
        m_proxy->dropAfterReplies(1);
        QVERIFY_THROWS_EXCEPTION(DbConnectionError, m_conn->exec(QStringLiteral("SELECT 1")));
        // Unlike COMMIT, this succeeds: the server undoes an open transaction when its link
        // breaks, which is just what was asked for.
        m_conn->exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT 2 AS two")).integer(QStringLiteral("two")), 2);
    }

    // A fast shutdown ends the sessions and stops cleanly; an immediate one stops like a crash,
    // and the server recovers from its log at the next start.
    void serverRestartLosesNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("mode"); // pg_ctl shutdown mode
        QTest::addColumn<bool>("during");  // the action starts while the server restarts
        QTest::newRow("read after a restart") << "read"
                                              << "fast" << false;
        QTest::newRow("insert once after a crash") << "insert once"
                                                   << "immediate" << false;
        QTest::newRow("update during a restart") << "update"
                                                 << "fast" << true;
        QTest::newRow("insert once during a crash") << "insert once"
                                                    << "immediate" << true;
    }

    void serverRestartLosesNothing()
    {
        if (!TestDatabase::canRestartServer())
            QSKIP("the server's data folder is not known (LT_PGDATA)");
        QFETCH(QString, action);
        QFETCH(QString, mode);
        QFETCH(bool, during);
        m_db->run(QStringLiteral("INSERT INTO usr_running_login (usr_login_id) VALUES (0)"));
        Database direct(QStringLiteral("direct"));
        ConnectionParams params = m_db->ownerParams();
        params.timeoutSeconds = 10; // a restart with crash recovery takes a few seconds
        direct.setParams(params);
        // Opened before the restart and without the proxy, so the action starts on a link that the
        // restart itself breaks.
        direct.open();
        TestDatabase::startRestart(mode);
        // Either the server is back and only the old link is dead, or 100 ms are given for the
        // shutdown to begin, so that the action meets a server going down.
        if (!during)
            QVERIFY(TestDatabase::waitForRestart());
        else
            QThread::msleep(100);
        QElapsedTimer timer;
        timer.start();
        const qint64 first = act(direct, action);
        QVERIFY2(timer.elapsed() < params.timeoutSeconds * 1000 + GraceMs,
                 qPrintable(QString::number(timer.elapsed())));
        QVERIFY(TestDatabase::waitForRestart());
        // The same receipt must bring back the same key: the confirmed row and its receipt both
        // outlived the restart.
        if (action == QStringLiteral("insert once"))
            QCOMPARE(act(direct, action), first);
        QCOMPARE(count(QStringLiteral("usr_running_login")),
                 action == QStringLiteral("insert once") ? 2 : 1);
    }
};

// Sets up a QCoreApplication without a GUI, whose event loop the single-shot timers need.
QTEST_GUILESS_MAIN(DatabaseFaultTest)
#include "test_database_faults.moc"
