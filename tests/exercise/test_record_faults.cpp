// The practice records against faults that are not a lost link: refusals that pass
// (a full disk, a standby, a cancel, a deadlock) and refusals for good, told apart by
// their SQLSTATE; a server that stalls while records wait; records that neither the
// outbox nor the server can take. Every record arrives once, the window keeps
// answering, and the pupil hears of trouble once per exercise.
#include "core/Session.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/libZorvUser.h"
#include "store/Database.h"
#include "support/FaultProxy.h"
#include "support/LoopGaps.h"
#include "support/Ports.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString StartProblem = QStringLiteral("WorkStart meldet ein Problem");
const QString ResultProblem = QStringLiteral("Result-Problem");

// The longest pause between two ticks of a 20 ms timer while it lives.
class TickGaps : public QObject
{
public:
    TickGaps()
    {
        m_timer.setInterval(20);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this] { m_longest = qMax(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs() const { return qMax(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace

class RecordFaultsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<Database> m_conn;
    Session m_session;
    std::unique_ptr<PracticeRecords> m_records;
    std::unique_ptr<RecordingMessages> m_messages;

    RecordRoute recorder() { return {m_session, *m_conn, m_records.get()}; }
    void openRecords(bool withOutbox)
    {
        m_records = std::make_unique<PracticeRecords>(
            *m_conn,
            withOutbox ? std::make_unique<Outbox>(Outbox::fileIn(m_local->path())) : nullptr);
    }

    int count(const QString& sql, const QVariantList& values = {})
    {
        return m_db->query(sql, values).integer(QStringLiteral("n"));
    }
    int progressRows()
    {
        return count(QStringLiteral("SELECT count(*) AS n FROM usr_running_exercise"));
    }
    int refusalLogRows()
    {
        return count(
            QStringLiteral("SELECT count(*) AS n FROM error_report WHERE error_number = ?"),
            {PracticeRecords::RefusedErrorNumber});
    }
    QStringList wrongAnswers()
    {
        Rows rows = m_db->query(QStringLiteral(
            "SELECT word_exercise_id, exercise_level, usr_input FROM usr_running_login "
            "ORDER BY usr_running_login_id"));
        QStringList seen;
        for (rows.first(); !rows.atEnd(); rows.next())
            seen << QStringLiteral("%1/%2/%3")
                        .arg(rows.integer(QStringLiteral("word_exercise_id")))
                        .arg(rows.integer(QStringLiteral("exercise_level")))
                        .arg(rows.text(QStringLiteral("usr_input")));
        return seen;
    }

    // A whole attempt: start, three stage ends, two wrong answers.
    void practise(int exercise = 1)
    {
        m_session.intCode = exercise;
        QorWorkStart(recorder(), exercise);
        QorWorkEnd(recorder(), 3, 1);
        QorWorkEnd(recorder(), 3, 1);
        QorWorkEnd(recorder(), 3, 2);
        QorWorkResults(recorder(), exercise, {{"hous", 10, 1}, {"tre'e", 11, 3}});
    }

    void verifyCompleteAttempts(int attempts)
    {
        const Rows rows = m_db->query(QStringLiteral(
            "SELECT count(*) AS n, min(edit_words) AS words, min(words_wrong) AS wrong, "
            "bool_and(exercise_done) AS done FROM usr_running_exercise"));
        QCOMPARE(rows.integer(QStringLiteral("n")), attempts);
        QCOMPARE(rows.integer(QStringLiteral("words")), 3);
        QCOMPARE(rows.integer(QStringLiteral("wrong")), 2);
        QVERIFY(rows.boolean(QStringLiteral("done")));
        QStringList expected;
        for (int i = 0; i < attempts; ++i)
            expected << QStringLiteral("10/1/hous") << QStringLiteral("11/3/tre'e");
        QCOMPARE(wrongAnswers(), expected);
    }

private slots:
    void initTestCase() { m_db = std::make_unique<TestDatabase>(QStringLiteral("recordfaults")); }

    void init()
    {
        m_db->clear();
        m_local = std::make_unique<QTemporaryDir>();
        m_conn = std::make_unique<Database>();
        m_conn->setParams(m_db->params());
        m_session = Session();
        m_session.usr_login_id = 5;
        m_session.usr_data_id = 7;
        m_session.claim = m_db->claimFor(7);
        m_conn->setClaim(m_session.claim);
        m_messages = std::make_unique<RecordingMessages>();
    }

    void cleanup()
    {
        m_db->allowAgain(QStringLiteral("usr_running_login"));
        m_records.reset();
        m_messages.reset();
        m_conn.reset();
    }

    void refusalsAreSortedBySqlState_data()
    {
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<bool>("passing");
        QTest::addColumn<bool>("withOutbox");
        const QList<std::pair<const char*, const char*>> passing{
            {"53100", "disk full"},
            {"25006", "read-only standby"},
            {"57014", "statement cancelled"},
            {"40001", "serialisation failure"},
            {"40P01", "deadlock"},
            {"55P03", "lock not available"},
        };
        const QList<std::pair<const char*, const char*>> forGood{
            {"23505", "unique violation"},
            {"22001", "value too long"},
        };
        for (const bool outbox : {true, false}) {
            const char* where = outbox ? "outbox" : "memory";
            for (const auto& [state, name] : passing)
                QTest::addRow("%s %s (%s)", where, state, name) << state << true << outbox;
            for (const auto& [state, name] : forGood)
                QTest::addRow("%s %s (%s)", where, state, name) << state << false << outbox;
        }
    }

    // A refusal of the rights (a claim the server turned away, or a moment without a
    // grant) sets nothing aside: the records wait for the pupil's next login and go
    // under its claim, each once.
    void aRefusalOfTheRightsWaitsForTheNextLogin_data()
    {
        QTest::addColumn<bool>("withOutbox");
        QTest::newRow("outbox") << true;
        QTest::newRow("memory") << false;
    }

    void aRefusalOfTheRightsWaitsForTheNextLogin()
    {
        QFETCH(bool, withOutbox);
        openRecords(withOutbox);
        m_db->refuse(QStringLiteral("INSERT"), QStringLiteral("usr_running_login"),
                     QStringLiteral("42501"));
        practise();
        QTest::qWait(200);
        m_db->allowAgain(QStringLiteral("usr_running_login"));
        m_records->flush();
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->hasSendable(), 5000);
        QCOMPARE(wrongAnswers(), QStringList());

        m_records->pupilLoggedIn(7);
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->hasPending(), 5000);
        verifyCompleteAttempts(1);
        QCOMPARE(refusalLogRows(), 0);
        // What only memory held meanwhile the pupil heard of once, as of any record
        // that did not reach the server.
        const QStringList expected = withOutbox ? QStringList() : QStringList{ResultProblem};
        QCOMPARE(m_messages->texts(), expected);
    }

    void refusalsAreSortedBySqlState()
    {
        QFETCH(QString, sqlState);
        QFETCH(bool, passing);
        QFETCH(bool, withOutbox);
        openRecords(withOutbox);
        m_db->refuse(QStringLiteral("INSERT"), QStringLiteral("usr_running_login"), sqlState);
        practise();
        // The refusal holds for a while, and then the server takes rows again.
        QTest::qWait(200);
        m_db->allowAgain(QStringLiteral("usr_running_login"));
        m_records->flush();
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->hasPending(), 5000);

        QCOMPARE(progressRows(), 1);
        if (passing) {
            // Retried, never set aside: every record once.
            verifyCompleteAttempts(1);
            QCOMPARE(refusalLogRows(), 0);
            if (withOutbox)
                QVERIFY(m_records->outbox().unreportedRefusals().isEmpty());
        } else {
            // Set aside and in the error log once each; never sent again.
            QCOMPARE(wrongAnswers(), QStringList());
            QCOMPARE(refusalLogRows(), 2);
            m_records->flush();
            QorWorkStart(recorder(), 2);
            QCOMPARE(refusalLogRows(), 2);
            QCOMPARE(wrongAnswers(), QStringList());
        }
        // The outbox keeps them quietly; without it the pupil hears of it once.
        const QStringList expected = withOutbox ? QStringList() : QStringList{ResultProblem};
        QCOMPARE(m_messages->texts(), expected);
    }

    // Without an outbox a run's answers go one by one: a refused answer costs that
    // answer alone.
    void aRefusedAnswerCostsThatAnswerAlone()
    {
        m_db->run(QStringLiteral(
            "CREATE OR REPLACE FUNCTION lt_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.usr_input = 'dgo' THEN RAISE EXCEPTION 'too long' USING ERRCODE = '22001'; "
            "END IF; RETURN NEW; END $$; "
            "CREATE TRIGGER lt_refuse BEFORE INSERT ON usr_running_login FOR EACH ROW "
            "EXECUTE FUNCTION lt_refuse()"));
        const RecordRoute direct{m_session, *m_conn};
        QorWorkResults(direct, 1, {{"hous", 10, 1}, {"dgo", 20, 3}, {"tre'e", 11, 3}});
        QCOMPARE(wrongAnswers(), (QStringList{"10/1/hous", "11/3/tre'e"}));
        QCOMPARE(m_messages->texts(), QStringList{ResultProblem});
        QCOMPARE(refusalLogRows(), 1);
    }

    // Neither an outbox nor the server: the records wait in memory while the program
    // runs, with the message once per exercise, and arrive once the server is back.
    void recordsWithNowhereToGoWaitInMemory()
    {
        openRecords(false);
        m_conn->close();
        ConnectionParams away = m_db->params();
        away.port = closedPort();
        away.connectTimeoutSeconds = 1;
        m_conn->setParams(away);
        practise(1);
        practise(2);
        QCOMPARE(m_messages->texts(), (QStringList{StartProblem, StartProblem}));
        QCOMPARE(progressRows(), 0);

        m_conn->setParams(m_db->params());
        m_records->flush();
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->hasPending(), 5000);
        verifyCompleteAttempts(2);
        QCOMPARE(m_messages->shown.size(), 2);
    }

    // While the server stalls, the replay waits on its own thread: the event loop
    // goes on, a new record returns at once, and the pauses between tries grow.
    void aStalledServerNeverHoldsTheWindow()
    {
        const ConnectionParams directParams = m_db->params();
        FaultProxy proxy(directParams.host, quint16(directParams.port));
        ConnectionParams viaProxy = directParams;
        viaProxy.host = QStringLiteral("127.0.0.1");
        viaProxy.port = proxy.port();
        viaProxy.connectTimeoutSeconds = 1;
        viaProxy.timeoutSeconds = 2;
        m_conn->setParams(viaProxy);
        openRecords(true);

        proxy.refuse();
        practise();
        QVERIFY(m_records->serverAway());
        proxy.stall();

        const qint64 bound = unheldGapBoundMs(idleLoopGapMs());
        TickGaps gaps;
        QElapsedTimer clock;
        clock.start();
        qint64 slowestRecord = 0;
        int duringStall = 0;
        // Past the first pause: the timer's try meets the stall too.
        while (clock.elapsed() < PracticeRecords::RetryIntervalMs + 3000) {
            QTest::qWait(500);
            QElapsedTimer record;
            record.start();
            QorWorkResult(recorder(), 1, 12, 2, QStringLiteral("stau"));
            ++duringStall;
            slowestRecord = qMax(slowestRecord, record.elapsed());
        }
        qInfo("longest gap between ticks %lld ms, slowest record %lld ms", gaps.longestMs(),
              slowestRecord);
        QVERIFY2(gaps.longestMs() < bound, qPrintable(QString::number(gaps.longestMs())));
        QVERIFY2(slowestRecord < bound, qPrintable(QString::number(slowestRecord)));
        QVERIFY(m_records->hasPending());
        QTRY_VERIFY_WITH_TIMEOUT(m_records->retryPauseMs() > PracticeRecords::RetryIntervalMs,
                                 10000);
        QCOMPARE(progressRows(), 0);

        proxy.pass();
        m_records->flush();
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->hasPending(), 10000);
        QCOMPARE(progressRows(), 1);
        QStringList expected{"10/1/hous", "11/3/tre'e"};
        for (int i = 0; i < duringStall; ++i)
            expected << QStringLiteral("12/2/stau");
        QCOMPARE(wrongAnswers(), expected);
        QVERIFY(m_messages->shown.isEmpty());
    }

    // An earlier run left many records: they go on the replay's thread, and the
    // window keeps answering while they are sent.
    void aLongQueueIsSentAside()
    {
        openRecords(true);
        const int queued = 200;
        for (int i = 0; i < queued; ++i)
            m_records->outbox().queueWrongAnswer(0, 5, 7, 1, 10, 1,
                                                 QStringLiteral("alt %1").arg(i));
        const qint64 bound = unheldGapBoundMs(idleLoopGapMs());
        TickGaps gaps;
        QElapsedTimer clock;
        clock.start();
        m_records->flush();
        const qint64 flushMs = clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->hasPending(), 20000);
        qInfo("flush returned after %lld ms; %d records sent in %lld ms; longest gap %lld ms",
              flushMs, queued, clock.elapsed(), gaps.longestMs());
        QVERIFY2(flushMs < bound, qPrintable(QString::number(flushMs)));
        QVERIFY2(gaps.longestMs() < bound, qPrintable(QString::number(gaps.longestMs())));
        QCOMPARE(wrongAnswers().size(), queued);
    }

    // Each record goes under the claim of the login that made it, also when a later
    // login sends it from the queue.
    void aRecordIsSentUnderItsOwnClaim()
    {
        // Two good claims of the same pupil, made a second apart, so they differ.
        const QByteArray made = m_db->claimFor(7);
        QTest::qWait(1100);
        const QByteArray later = m_db->claimFor(7);
        QVERIFY(made != later);
        m_db->run(QStringLiteral(
            "CREATE TABLE lt_expected_claim (claim text); "
            "CREATE OR REPLACE FUNCTION lt_refuse() RETURNS trigger LANGUAGE plpgsql "
            "SECURITY DEFINER AS $$ BEGIN "
            "IF current_setting('lingotak.claim', true) IS DISTINCT FROM "
            "(SELECT claim FROM lt_expected_claim) THEN RAISE EXCEPTION 'wrong claim' "
            "USING ERRCODE = '42501'; END IF; RETURN NEW; END $$; "
            "CREATE TRIGGER lt_refuse BEFORE INSERT ON usr_running_login FOR EACH ROW "
            "EXECUTE FUNCTION lt_refuse()"));
        m_db->query(QStringLiteral("INSERT INTO lt_expected_claim VALUES (?)"),
                    {QString::fromLatin1(made)});
        openRecords(true);
        m_session.claim = made;
        m_records->outbox().queue([&made] {
            PracticeRecord r;
            r.kind = PracticeRecord::Kind::WrongAnswer;
            r.usrDataId = 7;
            r.input = QStringLiteral("eins");
            r.claim = made;
            return r;
        }());
        m_conn->setClaim(later);
        QorWorkResult(recorder(), 1, 10, 1, QStringLiteral("eins"));
        m_db->run(QStringLiteral("DROP TRIGGER lt_refuse ON usr_running_login; "
                                 "DROP TABLE lt_expected_claim"));
        QCOMPARE(wrongAnswers(), (QStringList{"0/0/eins", "10/1/eins"}));
        QCOMPARE(m_conn->claim(), later);
        QCOMPARE(refusalLogRows(), 0);
    }
};

QTEST_GUILESS_MAIN(RecordFaultsTest)
#include "test_record_faults.moc"
