// The program's own paths behind Debian's PgBouncer, run from the deployable ini:
// several pupils' connections share a pool of two server connections, their
// statements interleaved, so that a statement name two connections both use, a
// setting or claim left in a server session, or a date read in the server's own
// style would show up as a refusal or as another pupil's value.
#include "accounts/AccountStore.h"
#include "accounts/SessionStore.h"
#include "core/Session.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/libZorvUser.h"
#include "statistics/StatisticsStore.h"
#include "store/Database.h"
#include "store/DbError.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"
#include "support/TestPooler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

constexpr int Pupils = 4;
constexpr int Rounds = 3;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Pupil
{
    int usrDataId = 0;
    QString name;
    std::unique_ptr<Database> conn;
    Session session;
    std::unique_ptr<PracticeRecords> records;
};

} // namespace

class PoolerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_local;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("pooler"));
        for (int i = 1; i <= Pupils; ++i)
            m_db->query(
                QStringLiteral("INSERT INTO usr_data (usr_data_id, usr_username, "
                               "usr_password, usr_firstname, usr_lastname, active, "
                               "change_pw) VALUES (?, ?, ?, 'Vorname', 'Name', true, false)"),
                {i, QStringLiteral("kind%1").arg(i), QStringLiteral("Pass%1").arg(i)});
        m_db->run(QStringLiteral("INSERT INTO word_exercise (word_exercise_id, lesson, "
                                 "word_english) VALUES (10, 1, 'house'), (11, 1, 'tree')"));
        // Server sessions that write dates in another style than ISO.
        m_db->run(
            QStringLiteral("ALTER DATABASE \"%1\" SET DateStyle = 'SQL, DMY'").arg(m_db->name()));
    }

    void programPathsShareASmallPool_data()
    {
        QTest::addColumn<QString>("poolMode");
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<int>("poolSize");
        QTest::newRow("by transaction, unnamed statements") << "transaction" << true << 2;
        // Each program holds a server connection for its session (and its replay's).
        QTest::newRow("by session, named statements") << "session" << false << 2 * Pupils;
    }

    void programPathsShareASmallPool()
    {
        QFETCH(QString, poolMode);
        QFETCH(bool, unnamed);
        QFETCH(int, poolSize);
        m_db->run(QStringLiteral("TRUNCATE usr_login_history, usr_running_exercise, "
                                 "usr_running_login, write_receipt"));
        const QString size = QString::number(poolSize);
        TestPooler pooler(*m_db, {m_db->params().user},
                          {{QStringLiteral("pool_mode"), poolMode},
                           {QStringLiteral("default_pool_size"), size},
                           {QStringLiteral("max_db_connections"), size},
                           {QStringLiteral("reserve_pool_size"), QStringLiteral("0")}});
        RecordingMessages messages;

        std::array<Pupil, Pupils> pupils;
        for (int i = 0; i < Pupils; ++i) {
            Pupil& p = pupils[i];
            p.usrDataId = i + 1;
            p.name = QStringLiteral("kind%1").arg(i + 1);
            ConnectionParams params = pooler.through(m_db->params());
            params.unnamedStatements = unnamed;
            params.sessionSettings = {{QStringLiteral("lingotak.probe"), p.name}};
            p.conn = std::make_unique<Database>(p.name);
            p.conn->setParams(params);
            p.records = std::make_unique<PracticeRecords>(
                *p.conn, std::make_unique<Outbox>(m_local.filePath(p.name + poolMode)));
            p.session.usr_data_id = p.usrDataId;
            p.session.intCode = 1;
        }

        // Each round, every pupil logs in, practises and ends a run, one step of one
        // pupil after another.
        for (int round = 1; round <= Rounds; ++round) {
            for (Pupil& p : pupils) {
                const AccountStore::Login login =
                    AccountStore(*p.conn).login(p.name, QStringLiteral("Pass%1").arg(p.usrDataId));
                QCOMPARE(login.outcome, AccountStore::Login::Outcome::Admitted);
                QCOMPARE(login.usrDataId, p.usrDataId);
                p.session.claim = login.claim;
                p.conn->setClaim(login.claim);
            }
            for (Pupil& p : pupils)
                p.session.usr_login_id = SessionStore(*p.conn).insertLogin(
                    p.usrDataId, QDateTime::currentDateTime(), QStringLiteral("127.0.0.1"));
            for (Pupil& p : pupils) {
                QCOMPARE(p.conn
                             ->execRepeatable(
                                 QStringLiteral("SELECT current_setting('lingotak.probe') AS v"))
                             .text(QStringLiteral("v")),
                         p.name);
                QorWorkStart({p.session, *p.conn, p.records.get()}, 1);
            }
            for (Pupil& p : pupils)
                QorWorkEnd({p.session, *p.conn, p.records.get()}, 2, round);
            for (Pupil& p : pupils)
                QorWorkResults({p.session, *p.conn, p.records.get()}, 1,
                               {{p.name + QStringLiteral("-a%1").arg(round), 10, 1},
                                {p.name + QStringLiteral("-b%1").arg(round), 11, 3}});
        }

        const QDate today = QDate::currentDate();
        for (Pupil& p : pupils) {
            QCOMPARE(p.records->queuedCount(), 0);
            StatisticsStore statistics(*p.conn);
            const DayValues day = statistics.dayValues(p.usrDataId, today);
            QCOMPARE(day.wordCount, 2 * Rounds);
            QCOMPARE(day.stageCounts, (std::array<int, 3>{Rounds, 0, Rounds}));
            QCOMPARE(statistics.latestPracticeDayAfter(p.usrDataId, today.addDays(-3)), today);
            const auto words = statistics.wrongWords(p.usrDataId, today, today);
            QCOMPARE(words[0].size(), Rounds);
            for (const WrongWord& w : words[0] + words[2])
                QVERIFY2(w.input.startsWith(p.name + u'-'), qPrintable(w.input));
        }
        QCOMPARE(messages.texts(), QStringList());
    }

    void connectingWaitsForAFreeConnection_data()
    {
        QTest::addColumn<int>("freedAfterMs"); // -1: never
        QTest::newRow("one is freed") << 700;
        QTest::newRow("none is freed") << -1;
    }

    // A pooler that turns the login away for want of a free connection is asked
    // again, after pauses, within the connection's own wait; then the message says
    // why.
    void connectingWaitsForAFreeConnection()
    {
        QFETCH(int, freedAfterMs);
        TestPooler pooler(*m_db, {m_db->params().user},
                          {{QStringLiteral("max_client_conn"), QStringLiteral("1")}});
        ConnectionParams params = pooler.through(m_db->params());
        params.unnamedStatements = true;
        params.connectTimeoutSeconds = 2;
        auto holder = std::make_unique<Database>(QStringLiteral("holder"));
        holder->setParams(params);
        holder->open();
        if (freedAfterMs >= 0)
            QTimer::singleShot(freedAfterMs, [&] { holder->close(); });

        Database late(QStringLiteral("late"));
        late.setParams(params);
        QElapsedTimer timer;
        timer.start();
        try {
            late.open();
            QVERIFY2(freedAfterMs >= 0, "connected although no connection was free");
            QVERIFY(timer.elapsed() >= freedAfterMs);
            QCOMPARE(late.execRepeatable(QStringLiteral("SELECT 1 AS one"))
                         .integer(QStringLiteral("one")),
                     1);
        } catch (const DbConnectionError& e) {
            QVERIFY2(freedAfterMs < 0, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("ausgelastet")), qPrintable(e.message()));
            QVERIFY(e.isTemporary());
            QVERIFY2(timer.elapsed() >= 1000 && timer.elapsed() < 2500,
                     qPrintable(QString::number(timer.elapsed())));
        }
    }

    // The guide's entry for the password check (DBLoginName) has a pool of its own:
    // while more checks run than either pool holds, a pupil's statement still finds
    // a server connection at once instead of waiting for a check to end. And the
    // login through that entry works to the end: its claim opens the pupil's rows
    // through the other entry.
    void loginChecksKeepToTheirOwnPool()
    {
        constexpr int Checkers = 8; // more than the practice pool below holds
        constexpr int Reads = 15;
        m_db->run(QStringLiteral(
            "INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, "
            "usr_lastname, active, change_pw) SELECT i, 'pruefer' || i, "
            "lt_argon2_hash('Pass' || i), 'V', 'N', true, false FROM generate_series(101, 108) i "
            "ON CONFLICT DO NOTHING"));
        TestPooler pooler(*m_db, {m_db->params().user},
                          {{QStringLiteral("default_pool_size"), QStringLiteral("3")},
                           {QStringLiteral("reserve_pool_size"), QStringLiteral("0")}},
                          TestPooler::Entries::TheGuides);
        ConnectionParams params = pooler.through(m_db->params());
        params.unnamedStatements = true;
        params.database = pooler.entry(QStringLiteral("dblingotak"));
        params.loginDatabase = pooler.entry(QStringLiteral("dblingotak_login"));

        Database pupil(QStringLiteral("kind1"));
        pupil.setParams(params);
        QCOMPARE(
            AccountStore(pupil).login(QStringLiteral("kind1"), QStringLiteral("falsch")).outcome,
            AccountStore::Login::Outcome::WrongPassword);
        const AccountStore::Login login =
            AccountStore(pupil).login(QStringLiteral("kind1"), QStringLiteral("Pass1"));
        QCOMPARE(login.outcome, AccountStore::Login::Outcome::Admitted);
        pupil.setClaim(login.claim);

        // The set-up form's new password is hashed there too, under the login's claim.
        m_db->run(QStringLiteral("INSERT INTO usr_data (usr_data_id, usr_username, usr_password, "
                                 "usr_firstname, usr_lastname, active, change_pw) VALUES (9, "
                                 "'neu9', 'Anfang9', 'V', 'N', true, true)"));
        Database newcomer(QStringLiteral("neu9"));
        newcomer.setParams(params);
        const AccountStore::Login first =
            AccountStore(newcomer).login(QStringLiteral("neu9"), QStringLiteral("Anfang9"));
        QVERIFY(first.awaitingSetUp);
        newcomer.setClaim(first.claim);
        QCOMPARE(AccountStore(newcomer).setUp(QStringLiteral("kind9"), QStringLiteral("Pass9"),
                                              QDateTime::currentDateTime()),
                 AccountStore::SetUp::Saved);
        QCOMPARE(
            AccountStore(newcomer).login(QStringLiteral("kind9"), QStringLiteral("Pass9")).outcome,
            AccountStore::Login::Outcome::Admitted);

        QStringList seen; // what the pupil's reads found
        const auto readMs = [&] {
            QElapsedTimer t;
            t.start();
            seen << pupil.execRepeatable(QStringLiteral("SELECT usr_username FROM usr_data"))
                        .text(QStringLiteral("usr_username"));
            return double(t.nsecsElapsed()) / 1e6;
        };
        std::vector<double> alone, beside;
        for (int i = 0; i < Reads; ++i)
            alone.push_back(readMs());

        std::atomic<bool> stop{false};
        std::atomic<int> done{0}, failed{0};
        std::mutex lock;
        std::vector<double> checks;
        std::vector<std::unique_ptr<QThread>> checkers;
        for (int i = 0; i < Checkers; ++i) {
            checkers.emplace_back(QThread::create([&, id = 101 + i] {
                Database conn(QStringLiteral("pruefer%1").arg(id));
                conn.setParams(params);
                while (!stop) {
                    QElapsedTimer t;
                    t.start();
                    try {
                        const bool in = AccountStore(conn)
                                            .login(QStringLiteral("pruefer%1").arg(id),
                                                   QStringLiteral("Pass%1").arg(id))
                                            .outcome == AccountStore::Login::Outcome::Admitted;
                        failed += in ? 0 : 1;
                    } catch (const std::exception&) {
                        ++failed;
                    }
                    ++done;
                    const std::lock_guard<std::mutex> guard(lock);
                    checks.push_back(double(t.nsecsElapsed()) / 1e6);
                }
            }));
            checkers.back()->start();
        }
        // Every checker has been through once: the checks queue for their pool.
        QTRY_VERIFY_WITH_TIMEOUT(done >= Checkers, 120000);
        for (int i = 0; i < Reads; ++i)
            beside.push_back(readMs());
        stop = true;
        for (auto& t : checkers)
            t->wait();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(seen, QStringList(2 * Reads, QStringLiteral("kind1")));

        // A statement held behind the checks would wait for one of them to end, half a
        // check or more on average.
        const double check = median(checks);
        QVERIFY2(median(beside) < median(alone) + check / 10,
                 qPrintable(QStringLiteral("read %1 ms beside the checks, %2 ms alone; one "
                                           "check %3 ms")
                                .arg(median(beside))
                                .arg(median(alone))
                                .arg(check)));
    }

    // The statement of the guide is the one this test runs.
    void theGuideShowsTheTestedIni()
    {
        QFile guide(TestDatabase::sourceFile(QStringLiteral("docs/deploy.md")));
        QVERIFY(guide.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(guide.readAll()).contains(TestPooler::deployableIni().trimmed()));
    }
};

QTEST_MAIN(PoolerTest)
#include "test_pooler.moc"
