// One pupil with the shared login from config.xml against the others: on the
// pooler's shared server connections, on the login's own role, by ending the pool's
// connections, and while IT runs db/roles.sql again. A victim's whole run (login,
// session start, progress and wrong answers) must reach the real tables exactly
// once, whatever the attacker did.
#include "accounts/AccountStore.h"
#include "accounts/SessionStore.h"
#include "admin/ServerCheck.h"
#include "core/Session.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/libZorvUser.h"
#include "store/Database.h"
#include "store/DbError.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"
#include "support/TestPooler.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <libpq-fe.h>
#include <thread>

namespace {

constexpr int Victim = 1;
constexpr int Attacker = 2;

// libpq's connection string for params, for the helpers that run beside the store.
QByteArray conninfo(const ConnectionParams& p)
{
    const auto quoted = [](QString v) {
        return u'\'' +
               v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) +
               u'\'';
    };
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
        .arg(quoted(p.host))
        .arg(p.port)
        .arg(quoted(p.database), quoted(p.user), quoted(p.password))
        .toUtf8();
}

} // namespace

class HostilePupilsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_local;
    int m_runs = 0;

    // The server's state of the victim: progress rows, wrong answers, and whether
    // any wrong answer came twice.
    QString victimRows()
    {
        const Rows r = m_db->query(QStringLiteral(
            "SELECT (SELECT count(*) FROM usr_running_exercise WHERE usr_data_id = 1) AS p, "
            "(SELECT count(*) FROM usr_running_login WHERE usr_data_id = 1) AS w, "
            "(SELECT count(*) - count(DISTINCT usr_input) FROM usr_running_login "
            " WHERE usr_data_id = 1) AS twice"));
        return QStringLiteral("%1 progress, %2 wrong, %3 twice")
            .arg(r.integer(QStringLiteral("p")))
            .arg(r.integer(QStringLiteral("w")))
            .arg(r.integer(QStringLiteral("twice")));
    }

    // The victim logs in through params, starts a session and practises one run with
    // `wrong` wrong answers, pausing between them; every record must arrive.
    void victimPractises(const ConnectionParams& params, int wrong, int pauseMs = 0)
    {
        Database conn(QStringLiteral("victim"));
        conn.setParams(params);
        const AccountStore::Login login =
            AccountStore(conn).login(QStringLiteral("opfer"), QStringLiteral("Pass1"));
        QCOMPARE(login.outcome, AccountStore::Login::Outcome::Admitted);
        Session session;
        session.usr_data_id = Victim;
        session.claim = login.claim;
        conn.setClaim(login.claim);
        SessionStore store(conn);
        session.usr_login_id =
            store.insertLogin(Victim, QDateTime::currentDateTime(), QStringLiteral("127.0.0.1"));
        session.recordClaim = store.recordClaim(session.usr_login_id);
        session.intCode = 1;
        PracticeRecords records(conn, std::make_unique<Outbox>(m_local.filePath(
                                          QStringLiteral("outbox%1").arg(++m_runs))));
        records.pupilLoggedIn(Victim);
        QorWorkStart({session, conn, &records}, 1);
        for (int i = 0; i < wrong; ++i) {
            QorWorkResult({session, conn, &records}, 1, 10, 1,
                          QStringLiteral("run%1-%2").arg(m_runs).arg(i));
            if (pauseMs > 0)
                QTest::qWait(pauseMs);
        }
        QorWorkEnd({session, conn, &records}, 2, wrong);
        const QDeadlineTimer until(60000);
        while (records.hasPending() && !until.hasExpired())
            QTest::qWait(100);
        QCOMPARE(records.queuedCount(), 0);
        QCOMPARE(conn.execRepeatable(QStringLiteral("SELECT count(*) AS n FROM usr_data"))
                     .integer(QStringLiteral("n")),
                 1);
    }

    // Ends every server session of the pupils' login in the test database.
    static void endPupilSessions(PGconn* owner, const QByteArray& login, const QByteArray& db)
    {
        const char* values[] = {login.constData(), db.constData()};
        PQclear(PQexecParams(owner,
                             "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                             "WHERE usename = $1 AND datname = $2 AND pid <> pg_backend_pid()",
                             2, nullptr, values, nullptr, nullptr, 0));
    }

    TestPooler pooler(const QMap<QString, QString>& more = {})
    {
        QMap<QString, QString> settings{{QStringLiteral("default_pool_size"), QStringLiteral("1")},
                                        {QStringLiteral("max_db_connections"), QStringLiteral("1")},
                                        {QStringLiteral("reserve_pool_size"), QStringLiteral("0")}};
        settings.insert(more);
        return TestPooler(*m_db, {m_db->params().user}, settings);
    }

private slots:
    void initTestCase()
    {
        if (!TestDatabase::canRestartServer())
            QSKIP("needs the suite's own server (scripts/test)");
        m_db = std::make_unique<TestDatabase>(QStringLiteral("hostile"));
        m_db->run(QStringLiteral(
            "INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, "
            "usr_lastname, active, change_pw) VALUES (1, 'opfer', 'Pass1', 'O', 'P', true, "
            "false), (2, 'taeter', 'Pass2', 'T', 'A', true, false); "
            "INSERT INTO word_exercise (word_exercise_id, lesson, word_english) "
            "VALUES (10, 1, 'house')"));
    }

    void cleanup()
    {
        // The login is shared by every test database of the server.
        m_db->run(QStringLiteral("ALTER ROLE %1 RESET ALL").arg(m_db->params().user));
        const QString alter =
            m_db->query(QStringLiteral("SELECT format('ALTER ROLE %I PASSWORD %L', ?::text, "
                                       "?::text) AS sql"),
                        {m_db->params().user, m_db->params().password})
                .text(QStringLiteral("sql"));
        m_db->run(alter);
    }

    // Whatever the attacker leaves on the one server connection the pooler shares,
    // with the guide's reset after each transaction or without it: temporary objects
    // are refused, and no session setting changes the victim's statements.
    void sessionStateNeverReachesAnotherPupil_data()
    {
        QTest::addColumn<QString>("reset");
        QTest::newRow("the guide's reset after each transaction") << "1";
        QTest::newRow("no reset: the program's own settings hold") << "0";
    }

    void sessionStateNeverReachesAnotherPupil()
    {
        QFETCH(QString, reset);
        m_db->run(QStringLiteral("TRUNCATE usr_login_history, usr_running_exercise, "
                                 "usr_running_login, write_receipt"));
        TestPooler shared = pooler({{QStringLiteral("server_reset_query_always"), reset}});
        ConnectionParams through = shared.through(m_db->params());
        through.unnamedStatements = true;

        Database attacker(QStringLiteral("attacker"));
        attacker.setParams(through);
        const QStringList refused = {
            QStringLiteral("CREATE TEMP TABLE usr_running_login (usr_login_id int, "
                           "usr_data_id int, word_exercise_id int, exercise_level int, "
                           "type_exercise_id int, usr_input text, usr_running_login_id int)"),
            QStringLiteral("CREATE TEMP VIEW version AS SELECT 1 AS version_id"),
            QStringLiteral("CREATE TABLE public.usr_login_history_copy (x int)"),
        };
        for (const QString& sql : refused) {
            try {
                attacker.exec(sql);
                QFAIL(qPrintable(QStringLiteral("allowed: ") + sql));
            } catch (const DbError& e) {
                QCOMPARE(e.sqlState(), QByteArrayLiteral("42501"));
            }
        }
        for (const QString& sql :
             {QStringLiteral("SET default_transaction_read_only = on"),
              QStringLiteral("SET search_path = pg_temp, pg_catalog"),
              QStringLiteral("SET DateStyle = 'SQL, DMY'"),
              QStringLiteral("SET lock_timeout = '1ms'"),
              QStringLiteral("SET lingotak.claim = 'v2.f.1.0.0.9999999999.00'")})
            attacker.exec(sql);

        victimPractises(through, 3);
        QCOMPARE(victimRows(), QStringLiteral("1 progress, 3 wrong, 0 twice"));
    }

    // The attacker changes the shared login's own role through the pooler: its
    // password (which the guide's pooler does not use towards the server) and its
    // defaults for new sessions. The victim's new server connections work on;
    // lingotak-admin pruefen sees the change, and --reparieren undoes it.
    void changesToTheSharedLoginLockNobodyOut()
    {
        m_db->run(QStringLiteral("TRUNCATE usr_login_history, usr_running_exercise, "
                                 "usr_running_login, write_receipt"));
        TestPooler shared = pooler();
        ConnectionParams through = shared.through(m_db->params());
        through.unnamedStatements = true;
        Database attacker(QStringLiteral("attacker"));
        attacker.setParams(through);
        for (const QString& sql :
             {QStringLiteral("ALTER ROLE CURRENT_USER PASSWORD 'gestohlen'"),
              QStringLiteral("ALTER ROLE CURRENT_USER SET default_transaction_read_only = on"),
              QStringLiteral("ALTER ROLE CURRENT_USER SET statement_timeout = '100ms'"),
              QStringLiteral("ALTER ROLE CURRENT_USER SET lock_timeout = '1ms'"),
              QStringLiteral("ALTER ROLE CURRENT_USER SET search_path = pg_catalog")})
            attacker.exec(sql);
        // New server connections, which take the role's new defaults.
        PGconn* owner = PQconnectdb(conninfo(m_db->ownerParams()).constData());
        endPupilSessions(owner, m_db->params().user.toUtf8(), m_db->name().toUtf8());
        PQfinish(owner);

        victimPractises(through, 2);
        QCOMPARE(victimRows(), QStringLiteral("1 progress, 2 wrong, 0 twice"));
        // A statement longer than the role's time limit runs to its end too.
        Database slow(QStringLiteral("slow"));
        slow.setParams(through);
        slow.execRepeatable(QStringLiteral("SELECT pg_sleep(0.3)"));

        Database it(QStringLiteral("it"));
        it.setParams(m_db->ownerParams());
        ServerCheck check(it);
        QStringList before;
        for (const ServerCheck::Finding& f : check.findings())
            before << f.what;
        QVERIFY2(before.join(u'\n').contains(QStringLiteral("Voreinstellungen")),
                 qPrintable(before.join(u'\n')));
        check.repair();
        QStringList after;
        for (const ServerCheck::Finding& f : check.findings())
            after << f.what;
        QCOMPARE(after, QStringList());
    }

    // Behind the pooler another connection ends the pool's server connections every
    // second while the victim practises: each record arrives exactly once.
    void endingThePoolsConnectionsLosesNothing()
    {
        m_db->run(QStringLiteral("TRUNCATE usr_login_history, usr_running_exercise, "
                                 "usr_running_login, write_receipt"));
        TestPooler shared = pooler({{QStringLiteral("default_pool_size"), QStringLiteral("2")},
                                    {QStringLiteral("max_db_connections"), QStringLiteral("2")}});
        ConnectionParams through = shared.through(m_db->params());
        through.unnamedStatements = true;
        std::atomic<bool> done = false;
        std::atomic<int> ended = 0;
        const QByteArray info = conninfo(m_db->ownerParams());
        const QByteArray login = m_db->params().user.toUtf8();
        const QByteArray name = m_db->name().toUtf8();
        std::thread killer([&] {
            PGconn* owner = PQconnectdb(info.constData());
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                endPupilSessions(owner, login, name);
                ++ended;
            }
            PQfinish(owner);
        });
        RecordingMessages messages;
        victimPractises(through, 25, 200);
        done = true;
        killer.join();
        QVERIFY(ended >= 4);
        QCOMPARE(victimRows(), QStringLiteral("1 progress, 25 wrong, 0 twice"));
        QCOMPARE(messages.texts(), QStringList());
    }

    // IT runs db/roles.sql again, five times, while the store writes 3,000 records:
    // the file is one transaction, so no statement ever meets a missing grant or rule.
    void rerunningRolesLosesNothing()
    {
        m_db->run(QStringLiteral("TRUNCATE usr_running_login, write_receipt"));
        QFile file(TestDatabase::sourceFile(QStringLiteral("db/roles.sql")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray roles = file.readAll();
        const QByteArray info = conninfo(m_db->ownerParams());
        std::atomic<int> reruns = 0;
        QString rerunFailure;
        std::thread it([&] {
            PGconn* owner = PQconnectdb(info.constData());
            for (int i = 0; i < 5; ++i) {
                PGresult* result = PQexec(owner, roles.constData());
                if (PQresultStatus(result) != PGRES_COMMAND_OK && rerunFailure.isEmpty())
                    rerunFailure = QString::fromUtf8(PQresultErrorMessage(result));
                PQclear(result);
                ++reruns;
            }
            PQfinish(owner);
        });
        Database store(QStringLiteral("store"));
        store.setParams(m_db->params());
        store.setClaim(m_db->claimFor(Victim));
        int written = 0;
        QStringList refusals;
        while (written < 3000 || reruns < 5) {
            try {
                store.insertOnce(QUuid::createUuid(),
                                 QStringLiteral("INSERT INTO usr_running_login (usr_login_id, "
                                                "usr_data_id, word_exercise_id, exercise_level, "
                                                "usr_input) VALUES (1, 1, 10, 1, ?) "
                                                "RETURNING usr_running_login_id"),
                                 {QStringLiteral("w%1").arg(written)});
                ++written;
            } catch (const DbError& e) {
                refusals << QString::fromLatin1(e.sqlState()) + u' ' + e.message();
                break;
            }
            if (written % 200 == 0)
                QCoreApplication::processEvents();
        }
        it.join();
        QCOMPARE(rerunFailure, QString());
        QCOMPARE(refusals, QStringList());
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_running_login"))
                     .integer(QStringLiteral("n")),
                 written);
        // And reading, too, still finds the rows under the claim.
        QCOMPARE(store.execRepeatable(QStringLiteral("SELECT count(*) AS n FROM usr_running_login"))
                     .integer(QStringLiteral("n")),
                 written);
    }
};

QTEST_MAIN(HostilePupilsTest)
#include "test_hostile_pupils.moc"
