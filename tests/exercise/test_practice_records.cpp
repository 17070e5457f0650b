// The progress records through the local outbox against the real database: records
// wait while the server is out of reach and follow in order once it answers, at the
// next record, on the timer or at the next start; messages only for records that
// cannot even be queued; refusals reported once in the error log.
#include "core/Session.h"
#include "exercise/Outbox.h"
#include "exercise/PracticeRecords.h"
#include "exercise/libZorvUser.h"
#include "store/Database.h"
#include "support/Ports.h"
#include "support/RecordingMessages.h"
#include "support/RecordsFixture.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

const QString StartProblem = QStringLiteral("WorkStart meldet ein Problem");

} // namespace

class PracticeRecordsTest : public QObject, private RecordsFixture
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<PracticeRecords> m_records;
    std::unique_ptr<RecordingMessages> m_messages;

    RecordRoute recorder() { return {m_session, *m_conn, m_records.get()}; }
    QString outboxFile() const { return Outbox::fileIn(m_local->path()); }

    void openRecords()
    {
        m_records =
            std::make_unique<PracticeRecords>(*m_conn, std::make_unique<Outbox>(outboxFile()));
    }

    // The program's connection loses its server, or finds it again.
    void serverAway()
    {
        m_conn->close();
        ConnectionParams p = m_db->params();
        p.port = closedPort();
        p.connectTimeoutSeconds = 1;
        m_conn->setParams(p);
    }
    void serverBack() { m_conn->setParams(m_db->params()); }

    int wrongRows()
    {
        return countRows(QStringLiteral("SELECT count(*) AS n FROM usr_running_login"));
    }

    // A whole attempt: start, three stage ends, two wrong answers.
    void practise()
    {
        QorWorkStart(recorder(), 1);
        QorWorkEnd(recorder(), 3, 1);
        QorWorkEnd(recorder(), 3, 1);
        QorWorkEnd(recorder(), 3, 2);
        QorWorkResult(recorder(), 1, 10, 1, QStringLiteral("hous"));
        QorWorkResult(recorder(), 1, 11, 3, QStringLiteral("tre'e"));
    }

    void verifyOneCompleteAttempt()
    {
        const Rows row = m_db->query(
            QStringLiteral("SELECT usr_running_exercise_id, usr_login_id, edit_words, words_wrong, "
                           "exercise_done, time_in, time_out FROM usr_running_exercise"));
        QCOMPARE(row.count(), 1);
        QCOMPARE(row.integer(QStringLiteral("usr_login_id")), 5);
        QCOMPARE(row.integer(QStringLiteral("edit_words")), 3);
        QCOMPARE(row.integer(QStringLiteral("words_wrong")), 2);
        QVERIFY(row.boolean(QStringLiteral("exercise_done")));
        QVERIFY(row.dateTime(QStringLiteral("time_out")) >=
                row.dateTime(QStringLiteral("time_in")));
        QCOMPARE(storedWrongAnswers(), (QStringList{"10/1/hous", "11/3/tre'e"}));
    }

private slots:
    void initTestCase() { openDatabase(QStringLiteral("practice")); }

    void init()
    {
        freshPupil();
        m_local = std::make_unique<QTemporaryDir>();
        m_messages = std::make_unique<RecordingMessages>();
        openRecords();
    }

    void cleanup()
    {
        m_records.reset();
        m_messages.reset();
        m_conn.reset();
    }

    void recordsGoStraightOnWhileTheServerAnswers()
    {
        practise();
        verifyOneCompleteAttempt();
        QVERIFY(session().usr_running_exercise_id > 0);
        QVERIFY(!m_records->outbox().hasPending());
        QVERIFY(m_messages->shown.isEmpty());
    }

    void recordsWaitForTheServerAndFollowInOrder_data()
    {
        QTest::addColumn<QString>("resume"); // what sends them once the server is back
        QTest::newRow("the next record") << "record";
        QTest::newRow("the timer") << "timer";
        QTest::newRow("the next start of the program") << "start";
    }

    void recordsWaitForTheServerAndFollowInOrder()
    {
        QFETCH(QString, resume);
        serverAway();
        practise();
        QVERIFY(m_messages->shown.isEmpty()); // the trainer goes on without a word
        QCOMPARE(m_records->outbox().pending().size(), 6);
        QCOMPARE(session().usr_running_exercise_id, 0);
        serverBack();
        QCOMPARE(progressCount(), 0);

        if (resume == QLatin1String("record")) {
            // The record starts the replay at once, on its own thread; the timer would
            // wait longer.
            QorWorkResult(recorder(), 1, 12, 3, QStringLiteral("late"));
            QTRY_COMPARE_WITH_TIMEOUT(wrongRows(), 3, PracticeRecords::RetryIntervalMs - 2000);
            m_db->run(QStringLiteral("DELETE FROM usr_running_login WHERE usr_input = 'late'"));
        } else if (resume == QLatin1String("timer")) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_records->outbox().hasPending(),
                                     PracticeRecords::RetryIntervalMs + 3000);
        } else {
            m_records.reset();
            openRecords();
            m_records->flush();
        }
        QVERIFY(!m_records->outbox().hasPending());
        verifyOneCompleteAttempt();
        QVERIFY(m_messages->shown.isEmpty());
    }

    void theNextAttemptStartsOnItsOwnRow()
    {
        serverAway();
        practise();
        serverBack();
        // The next exercise starts while the first still waits: both go, in order.
        session().intCode = 2;
        QorWorkStart(recorder(), 2);
        // The key arrives with the replay aside, which the start set off.
        QTRY_VERIFY_WITH_TIMEOUT(session().usr_running_exercise_id > 0,
                                 PracticeRecords::RetryIntervalMs - 2000);
        const int second = session().usr_running_exercise_id;
        QVERIFY(second > 0);
        QorWorkEnd(recorder(), 4, 0);
        QCOMPARE(progressCount(), 2);
        const Rows row = m_db->query(
            QStringLiteral("SELECT type_exercise_id, edit_words, words_wrong "
                           "FROM usr_running_exercise WHERE usr_running_exercise_id = ?"),
            {second});
        QCOMPARE(row.integer(QStringLiteral("type_exercise_id")), 2);
        QCOMPARE(row.integer(QStringLiteral("edit_words")), 4);
        QCOMPARE(row.integer(QStringLiteral("words_wrong")), 0);
    }

    // The account got a new password while its records waited: the server turns
    // their claim away. They are not refused for that: they wait, unsent, while
    // nobody or another pupil is logged in, and go under the pupil's next login,
    // once, with no message and no error-log row.
    void aWithdrawnClaimWaitsForThePupilsNextLogin()
    {
        m_db->run(QStringLiteral("INSERT INTO usr_data (usr_data_id, usr_username, usr_password, "
                                 "active, change_pw) VALUES (7, 'kind', 'alt', true, false), "
                                 "(8, 'andere', 'x', true, false)"));
        session().claim = m_db->claimFor(7);
        serverAway();
        practise();
        m_db->run(QStringLiteral("UPDATE usr_data SET usr_password = 'neu' WHERE usr_data_id = 7"));
        serverBack();
        m_conn->setClaim(m_db->claimFor(8));
        m_records->pupilLoggedIn(8);
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->hasSendable(), 10000);
        QCOMPARE(m_records->queuedCount(), 6);
        QCOMPARE(progressCount(), 0);

        m_conn->setClaim(m_db->claimFor(7));
        m_records->pupilLoggedIn(7);
        QTRY_VERIFY_WITH_TIMEOUT(!m_records->hasPending(), 10000);
        verifyOneCompleteAttempt();
        QCOMPARE(countRows(QStringLiteral("SELECT count(*) AS n FROM error_report")), 0);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void aRefusedRecordIsKeptAndReportedOnce()
    {
        m_db->refuse(QStringLiteral("INSERT"), QStringLiteral("usr_running_login"));
        practise();
        m_db->allowAgain(QStringLiteral("usr_running_login"));
        // The progress row is complete; the refused answers wait aside, not in the queue.
        QCOMPARE(progressCount(), 1);
        QCOMPARE(wrongRows(), 0);
        QVERIFY(!m_records->outbox().hasPending());
        QVERIFY(m_messages->shown.isEmpty());

        // Each is in the error log once, also after further records and a restart.
        QorWorkResult(recorder(), 1, 12, 3, QStringLiteral("late"));
        m_records.reset();
        openRecords();
        m_records->flush();
        const Rows log = m_db->query(
            QStringLiteral("SELECT error_description, user_id, is_user FROM error_report "
                           "WHERE error_number = ? ORDER BY error_report_id"),
            {PracticeRecords::RefusedErrorNumber});
        QCOMPARE(log.count(), 2);
        QVERIFY(log.text(QStringLiteral("error_description"))
                    .contains(QStringLiteral("refused by the test")));
        QCOMPARE(log.integer(QStringLiteral("user_id")), 7);
        QCOMPARE(wrongRows(), 1);
        QVERIFY(m_records->outbox().unreportedRefusals().isEmpty());
    }

    void aRunsWrongAnswersGoInOneStatement_data()
    {
        QTest::addColumn<QString>("refused"); // the answer the server refuses; empty: none
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("all taken") << "" << QStringList{"hous", "dgo", "tre'e", "hous"};
        QTest::newRow("one refused") << "dgo" << QStringList{"hous", "tre'e", "hous"};
    }

    // The end of a run is one statement, so one transaction on the server; an answer
    // the server will not take is set aside alone, the others are stored.
    void aRunsWrongAnswersGoInOneStatement()
    {
        QFETCH(QString, refused);
        QFETCH(QStringList, stored);
        m_db->run(QStringLiteral(
                      "CREATE TABLE lt_seen (xid bigint, statement_at timestamptz); "
                      "CREATE FUNCTION lt_watch() RETURNS trigger LANGUAGE plpgsql "
                      "SECURITY DEFINER AS $$ BEGIN IF NEW.usr_input = '%1' THEN "
                      "RAISE EXCEPTION 'zu lang' USING ERRCODE = '22001'; END IF; "
                      "INSERT INTO lt_seen VALUES (txid_current(), statement_timestamp()); "
                      "RETURN NEW; END $$; "
                      "CREATE TRIGGER lt_watch BEFORE INSERT ON usr_running_login FOR EACH ROW "
                      "EXECUTE FUNCTION lt_watch()")
                      .arg(refused));
        QorWorkStart(recorder(), 1);
        QorWorkResults(recorder(), 1,
                       {{"hous", 10, 1}, {"dgo", 20, 3}, {"tre'e", 11, 3}, {"hous", 10, 2}});
        // One transaction and one statement for the run; after a refusal of the whole
        // (rolled back, so unseen here), one each for the answers sent on their own.
        const Rows seen =
            m_db->query(QStringLiteral("SELECT count(*) AS n, count(DISTINCT xid) AS xids, "
                                       "count(DISTINCT statement_at) AS statements FROM lt_seen"));
        m_db->run(QStringLiteral("DROP TABLE lt_seen; DROP FUNCTION lt_watch() CASCADE"));
        const int expected = refused.isEmpty() ? 1 : int(stored.size());
        QCOMPARE(seen.integer(QStringLiteral("n")), int(stored.size()));
        QCOMPARE(seen.integer(QStringLiteral("xids")), expected);
        QCOMPARE(seen.integer(QStringLiteral("statements")), expected);
        QStringList inputs;
        Rows rows = m_db->query(QStringLiteral(
            "SELECT usr_input FROM usr_running_login ORDER BY usr_running_login_id"));
        for (rows.first(); !rows.atEnd(); rows.next())
            inputs << rows.text(QStringLiteral("usr_input"));
        QCOMPARE(inputs, stored);
        QVERIFY(!m_records->outbox().hasPending());
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(m_records->outbox().unreportedRefusals().size(), 0);
        const Rows log = m_db->query(
            QStringLiteral("SELECT count(*) AS n FROM error_report WHERE error_number = ?"),
            {PracticeRecords::RefusedErrorNumber});
        QCOMPARE(log.integer(QStringLiteral("n")), refused.isEmpty() ? 0 : 1);
    }

    void aRecordThatCannotBeQueued_data()
    {
        QTest::addColumn<bool>("serverAnswers");
        QTest::addColumn<QStringList>("messages");
        // Nothing waits before it: it goes straight to the database.
        QTest::newRow("server answers") << true << QStringList();
        // Neither queued nor sent: the pupil's message, once for the whole run.
        QTest::newRow("server away") << false << QStringList{StartProblem};
    }

    void aRecordThatCannotBeQueued()
    {
        QFETCH(bool, serverAnswers);
        QFETCH(QStringList, messages);
        if (!serverAnswers)
            serverAway();
        // The outbox cannot grow any more, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit full = saved;
        full.rlim_cur = 0;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        practise();
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

        QCOMPARE(m_messages->texts(), messages);
        if (serverAnswers) {
            verifyOneCompleteAttempt();
        } else {
            serverBack();
            QCOMPARE(progressCount(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(PracticeRecordsTest)
#include "test_practice_records.moc"
