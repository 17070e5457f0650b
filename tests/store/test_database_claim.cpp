// The claim: every statement sent under one sees it as lingotak.claim of its own
// transaction, whatever the connection went through, and no statement after it
// without one sees it.
#include "store/Database.h"
#include "store/DbError.h"
#include "support/FaultProxy.h"
#include "support/TestDatabase.h"

#include <QTest>
#include <QUuid>

namespace {

// The second argument makes current_setting give NULL instead of an error when the setting was
// never made in the session. text() reads both NULL and the empty value as empty text.
const QString SeenSql = QStringLiteral("SELECT current_setting('lingotak.claim', true) AS seen");

} // namespace

// m_conn reaches the server through m_proxy, whereas m_db goes there directly. Faults therefore
// hit just the connection under test, and m_db can still look up what was committed.
class DatabaseClaimTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<Database> m_conn;

    // Sent as repeatable because some tests cut the link beforehand or while the answer is on its
    // way, and the statement must then be run again on a new connection.
    QString seen(Database& conn)
    {
        return conn.execRepeatable(SeenSql).text(QStringLiteral("seen"));
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("claim"));
        // A row tells which claim the statement that wrote it saw.
        m_db->run(QStringLiteral(
            "CREATE TABLE claim_seen (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
            "note text, seen text DEFAULT current_setting('lingotak.claim', true))"));
        m_proxy = std::make_unique<FaultProxy>(m_db->ownerParams().host,
                                               quint16(m_db->ownerParams().port));
    }

    // Each data row starts with a new connection and a proxy that passes everything on. Opening it
    // here means it is already counted when a test notes the number of accepted links.
    void init()
    {
        m_proxy->pass();
        ConnectionParams params = m_db->ownerParams();
        params.port = m_proxy->port();
        params.timeoutSeconds = 3;
        m_conn = std::make_unique<Database>(QStringLiteral("claimed"));
        m_conn->setParams(params);
        m_conn->open();
    }

    void cleanup()
    {
        // The connection goes first, then the proxy is set back, in case a test stopped while a
        // fault was still armed.
        m_conn.reset();
        m_proxy->pass();
    }

    void statementSeesItsClaimAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("exec") << "exec";
        QTest::newRow("repeatable") << "repeatable";
        QTest::newRow("insert once") << "insert once";
        QTest::newRow("transaction, claimed before BEGIN") << "transaction";
        QTest::newRow("transaction, claimed inside") << "claimed inside";
        QTest::newRow("transaction, insert once") << "transaction insert";
        QTest::newRow("after a dropped link") << "dropped link";
        QTest::newRow("after a lost answer") << "lost answer";
        QTest::newRow("insert once after a lost answer") << "insert lost answer";
    }

    // The value of how picks the branch and is also the note stored with the row. A value without
    // a branch leaves got empty, which the comparison after the scope reports.
    void statementSeesItsClaimAlone()
    {
        QFETCH(QString, how);
        // A new claim for each row, so that one left over from an earlier row can never pass for
        // this one.
        const QByteArray claim = "pupil-17." + QUuid::createUuid().toByteArray(QUuid::Id128);
        QCOMPARE(seen(*m_conn), QString()); // nothing before
        const int acceptedBefore = m_proxy->accepted();
        QString got;
        {
            // The scope sets the claim and gives back the previous one at the closing brace. The
            // checks for leftovers must therefore stand after the block.
            ClaimScope scope(*m_conn, claim);
            QCOMPARE(m_conn->claim(), claim);
            // The row records the claim its INSERT saw, through the column's default. It is read
            // back in m_db's session, which sees it only once it is committed.
            auto insertOnce = [&] {
                const qint64 id = m_conn->insertOnce(
                    QUuid::createUuid(),
                    QStringLiteral("INSERT INTO claim_seen (note) VALUES (?) RETURNING id"), {how});
                return m_db->query(QStringLiteral("SELECT seen FROM claim_seen WHERE id = ?"), {id})
                    .text(QStringLiteral("seen"));
            };
            if (how == QStringLiteral("exec")) {
                got = m_conn->exec(SeenSql).text(QStringLiteral("seen"));
            } else if (how == QStringLiteral("repeatable")) {
                got = seen(*m_conn);
            } else if (how == QStringLiteral("insert once")) {
                got = insertOnce();
            } else if (how == QStringLiteral("transaction")) {
                m_conn->exec(QStringLiteral("BEGIN"));
                got = m_conn->exec(SeenSql).text(QStringLiteral("seen"));
                // Asked twice, because the claim must hold for later statements of the transaction
                // too and not just for the first.
                QCOMPARE(m_conn->exec(SeenSql).text(QStringLiteral("seen")), got);
                m_conn->exec(QStringLiteral("COMMIT"));
            } else if (how == QStringLiteral("claimed inside")) {
                // The claim changes while a transaction is open: none, "other", the real one, none
                // again. Each statement must see the value current when it is sent, so it is not
                // enough to send the claim along with BEGIN.
                m_conn->setClaim({});
                m_conn->exec(QStringLiteral("BEGIN"));
                QCOMPARE(m_conn->exec(SeenSql).text(QStringLiteral("seen")), QString());
                m_conn->setClaim("other");
                QCOMPARE(m_conn->exec(SeenSql).text(QStringLiteral("seen")),
                         QStringLiteral("other"));
                m_conn->setClaim(claim);
                got = m_conn->exec(SeenSql).text(QStringLiteral("seen"));
                // A setting local to the transaction lasts until COMMIT, so taking the claim away
                // in the middle must actively clear it on the server.
                m_conn->setClaim({});
                QCOMPARE(m_conn->exec(SeenSql).text(QStringLiteral("seen")), QString());
                m_conn->setClaim(claim);
                m_conn->exec(QStringLiteral("COMMIT"));
            } else if (how == QStringLiteral("transaction insert")) {
                m_conn->exec(QStringLiteral("BEGIN"));
                got = insertOnce();
                QCOMPARE(got, QString()); // not committed yet: the other session sees no row
                m_conn->exec(QStringLiteral("COMMIT"));
                // Looked up by its note this time, since the id did not leave the lambda.
                got =
                    m_db->query(QStringLiteral("SELECT seen FROM claim_seen WHERE note = ?"), {how})
                        .text(QStringLiteral("seen"));
            } else if (how == QStringLiteral("dropped link")) {
                m_proxy->dropLinks();
                // Gives the closing of the link time to reach the client, so that the statement
                // starts on a connection already dead.
                QTest::qWait(100);
                got = seen(*m_conn);
            } else if (how == QStringLiteral("lost answer")) {
                // Here the link breaks once a reply has come from the server, so the statement may
                // have run although the client never hears of it. The repeat must carry the claim
                // again.
                m_proxy->dropAfterReplies(1);
                got = seen(*m_conn);
                QCOMPARE(m_proxy->dropped() > 0, true);
            } else if (how == QStringLiteral("insert lost answer")) {
                // The insert may already be committed when its answer is lost. The receipt keeps
                // the repeat from writing a second row, and the row found must bear the claim.
                m_proxy->dropAfterReplies(1);
                got = insertOnce();
            }
        }
        QCOMPARE(got, QString::fromUtf8(claim));
        if (how.contains(QStringLiteral("dropped")) || how.contains(QStringLiteral("lost")))
            QVERIFY(m_proxy->accepted() > acceptedBefore); // a new connection did it
        // The scope gave back the empty claim, and the server kept nothing of it.
        QCOMPARE(m_conn->claim(), QByteArray());
        // Asked in three ways, as a repeatable statement, a plain one and inside a transaction,
        // because a claim set for the session instead of the transaction would show up in each.
        QCOMPARE(seen(*m_conn), QString());
        QCOMPARE(m_conn->exec(SeenSql).text(QStringLiteral("seen")), QString());
        m_conn->exec(QStringLiteral("BEGIN"));
        QCOMPARE(m_conn->exec(SeenSql).text(QStringLiteral("seen")), QString());
        m_conn->exec(QStringLiteral("COMMIT"));
    }

    void settingsHoldForEveryStatement_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("on its own") << "alone";
        QTest::newRow("in a transaction") << "transaction";
        QTest::newRow("after a dropped link") << "dropped";
    }

    // The connection's settings and the date style go with each statement's
    // transaction: the server's own time limit stops the statement, and dates come
    // as the program reads them, though the server session knows neither.
    void settingsHoldForEveryStatement()
    {
        QFETCH(QString, where);
        // A role's default reaches new sessions only, so it is set before conn opens. Under it 4
        // March 2026 would come as 04/03/2026, which shows whether the program's own date style
        // was sent along.
        m_db->run(QStringLiteral("ALTER ROLE \"%1\" IN DATABASE \"%2\" SET DateStyle = 'SQL, DMY'")
                      .arg(m_db->ownerParams().user, m_db->name()));
        Database conn(QStringLiteral("settings"));
        ConnectionParams params = m_conn->params();
        // The server's limit of 300 ms lies below the 2 seconds of sleep, and these below the
        // client's 3 seconds taken over from m_conn. So it is the server that ends the statement.
        params.sessionSettings = {{QStringLiteral("statement_timeout"), QStringLiteral("300ms")}};
        conn.setParams(params);
        conn.open();
        // conn is already open, so the next statement needs a new session, and the settings have
        // to reach that one as well.
        if (where == QStringLiteral("dropped")) {
            m_proxy->dropLinks();
            QTest::qWait(100);
        }
        if (where == QStringLiteral("transaction"))
            conn.exec(QStringLiteral("BEGIN"));
        QCOMPARE(conn.execRepeatable(QStringLiteral("SELECT ?::date AS d"), {QDate(2026, 3, 4)})
                     .date(QStringLiteral("d")),
                 QDate(2026, 3, 4));
        try {
            conn.execRepeatable(QStringLiteral("SELECT pg_sleep(?)"), {2});
            QFAIL("not stopped");
        } catch (const DbConnectionError& e) {
            // A broken connection would also end the sleep, but it does not count. The server must
            // cancel the statement itself, which it reports as 57014, with the link still up.
            QFAIL(qPrintable(e.message()));
        } catch (const DbError& e) {
            QCOMPARE(e.sqlState(), QByteArrayLiteral("57014"));
        }
        if (where == QStringLiteral("transaction"))
            conn.exec(QStringLiteral("ROLLBACK"));
        m_db->run(QStringLiteral("ALTER ROLE \"%1\" IN DATABASE \"%2\" RESET DateStyle")
                      .arg(m_db->ownerParams().user, m_db->name()));
    }

    void emptyClaimSendsNothing()
    {
        // A setting never set in the session reads as NULL; one set once, even to the
        // empty text, as empty text ever after.
        const QString neverSet =
            QStringLiteral("SELECT current_setting('lingotak.claim', true) IS NULL AS never");
        // A new session, in which nothing has yet touched the setting. The transaction and the
        // insert that follow must leave it that way.
        m_conn->close();
        m_conn->exec(QStringLiteral("BEGIN"));
        m_conn->exec(QStringLiteral("SELECT 1"));
        m_conn->exec(QStringLiteral("COMMIT"));
        m_conn->insertOnce(QUuid::createUuid(),
                           QStringLiteral("INSERT INTO claim_seen (note) VALUES (?) RETURNING id"),
                           {QStringLiteral("no claim")});
        QVERIFY(m_conn->exec(neverSet).boolean(QStringLiteral("never")));
        {
            ClaimScope scope(*m_conn, "x");
            m_conn->exec(QStringLiteral("SELECT 1"));
        }
        // The counter-check: after one claimed statement the same query gives false, so it really
        // can tell a setting that was sent from one that was not.
        QVERIFY(!m_conn->exec(neverSet).boolean(QStringLiteral("never")));
    }

    // When a scope ends it restores the claim that was there before it, here "outer", and not
    // simply an empty one.
    void scopesNest()
    {
        m_conn->setClaim("outer");
        {
            ClaimScope inner(*m_conn, "inner");
            QCOMPARE(seen(*m_conn), QStringLiteral("inner"));
        }
        QCOMPARE(m_conn->claim(), QByteArray("outer"));
        QCOMPARE(seen(*m_conn), QStringLiteral("outer"));
        m_conn->setClaim({});
    }

    // A failed statement must not leave its transaction open, or the server would refuse whatever
    // follows. The next statement has to work and see the claim again.
    void refusedClaimedStatementLeavesTheConnectionUsable()
    {
        ClaimScope scope(*m_conn, "x");
        QVERIFY_THROWS_EXCEPTION(DbError, m_conn->exec(QStringLiteral("SELECT 1/0")));
        QCOMPARE(seen(*m_conn), QStringLiteral("x"));
        // The length keeps the NUL in the claim, which would otherwise end at "a". The claim is
        // checked like a bound value, so even a statement without values is refused with
        // DbInputError.
        m_conn->setClaim(QByteArray("a\0b", 3));
        QVERIFY_THROWS_EXCEPTION(DbInputError, seen(*m_conn));
    }
};

QTEST_GUILESS_MAIN(DatabaseClaimTest)
#include "test_database_claim.moc"
