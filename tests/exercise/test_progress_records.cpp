// The progress rows of an attempt and the wrong-answer rows, with the messages of
// their guarded steps.
#include "core/Session.h"
#include "exercise/libZorvUser.h"
#include "store/Database.h"
#include "support/FaultProxy.h"
#include "support/RecordingMessages.h"
#include "support/RecordsFixture.h"
#include "support/TestDatabase.h"

#include <QTest>

namespace {

// Each step of an attempt has its own message text, and the tests compare these texts whole, so a
// change of wording in the routines has to be made here too.
const QString StartProblem = QStringLiteral("WorkStart meldet ein Problem");
const QString EndProblem = QStringLiteral("End-Problem");
const QString ResultProblem = QStringLiteral("Result-Problem");

// Ends in a blank so that a WHERE or ORDER BY can be appended directly. The three IS NULL columns
// let a test tell a NULL from a stored 0, which matters because 0 is a real login id here.
const QString ProgressColumns = QStringLiteral(
    "SELECT usr_running_exercise_id, usr_login_id, usr_data_id, type_exercise_id, time_in, "
    "date_in, edit_words, words_wrong, time_out, exercise_done, "
    "usr_login_id IS NULL AS login_null, edit_words IS NULL AS counts_null, "
    "time_out IS NULL AS out_null FROM usr_running_exercise ");

} // namespace

// Each test drives the Qor routines over the program's connection, m_conn, and reads the result
// back through m_db, which does not use that connection. What the checks see has therefore really
// reached the tables.
class ProgressRecordsTest : public QObject, private RecordsFixture
{
    Q_OBJECT

private:
    // Collects the messages the routines would show. It is made anew for each test, so the counts
    // and texts checked belong to that test alone.
    std::unique_ptr<RecordingMessages> m_messages;

    // Without an outbox: every record goes straight to the database.
    RecordRoute recorder() { return {m_session, *m_conn}; }

    // ORDER BY 1 means the first column of ProgressColumns, the row's key; putting another column
    // first there would change the order here.
    Rows progressRows() { return m_db->query(ProgressColumns + QStringLiteral("ORDER BY 1")); }
    Rows progressRow(int id)
    {
        return m_db->query(ProgressColumns + QStringLiteral("WHERE usr_running_exercise_id = ?"),
                           {id});
    }
    Rows wrongAnswers()
    {
        // Ordering by the key returns the rows in the order they were written. The tests that
        // compare whole lists of answers depend on it.
        return m_db->query(QStringLiteral(
            "SELECT usr_login_id, usr_data_id, word_exercise_id, exercise_level, type_exercise_id, "
            "usr_input FROM usr_running_login ORDER BY usr_running_login_id"));
    }

private slots:
    // Runs once for the whole class, while init() and cleanup() run around every test and every
    // data row.
    void initTestCase() { openDatabase(QStringLiteral("progress")); }

    void init()
    {
        // The tests take its result for granted: empty progress and answer tables, login id 5,
        // usr_data_id 7, no progress key in the session and a usable m_conn.
        freshPupil();
        m_messages = std::make_unique<RecordingMessages>();
    }

    void cleanup()
    {
        m_messages.reset();
        // The connection is not carried over, so parameters changed by a test, such as the proxy's
        // port, cannot reach the next one.
        m_conn.reset();
    }

    void aRunKeepsOneProgressRowUpToDate_data()
    {
        QTest::addColumn<int>("usrLoginId");
        QTest::newRow("pupil") << 5;
        // 0 is a valid login id that must be stored as 0 and not be taken for "no login".
        QTest::newRow("demonstration account") << 0;
    }

    void aRunKeepsOneProgressRowUpToDate()
    {
        QFETCH(int, usrLoginId);
        session().usr_login_id = usrLoginId;
        // A second of slack on either side keeps small differences between this clock and the
        // stored time from failing the test.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

        QorWorkStart(recorder(), 1);
        const int key = session().usr_running_exercise_id;
        QVERIFY(key > 0);
        Rows row = progressRows();
        QCOMPARE(row.count(), 1);
        QCOMPARE(row.integer(QStringLiteral("usr_running_exercise_id")), key);
        // Checked apart from the value below, so that a NULL cannot pass for the demonstration
        // account's 0.
        QCOMPARE(row.boolean(QStringLiteral("login_null")), false);
        QCOMPARE(row.integer(QStringLiteral("usr_login_id")), usrLoginId);
        QCOMPARE(row.integer(QStringLiteral("usr_data_id")), 7);
        QCOMPARE(row.integer(QStringLiteral("type_exercise_id")), 1);
        const QDateTime timeIn = row.dateTime(QStringLiteral("time_in"));
        QVERIFY(timeIn >= before && timeIn <= QDateTime::currentDateTime().addSecs(1));
        // Compared with the stored time and not with today's date, so a run across midnight still
        // holds.
        QCOMPARE(row.date(QStringLiteral("date_in")), timeIn.date());
        // The counts, the end time and the done mark wait for the first stage end.
        QCOMPARE(row.boolean(QStringLiteral("counts_null")), true);
        QCOMPARE(row.boolean(QStringLiteral("out_null")), true);
        QCOMPARE(row.boolean(QStringLiteral("exercise_done")), false);

        // Stage ends 1, 2 and 3 overwrite the counts of the same row.
        const QList<QPair<int, int>> stageEnds{{3, 1}, {3, 1}, {3, 4}};
        // The repeated pair shows that counts are replaced, not added: a sum would give 6 and 2
        // after the second end. It also shows that an end which changes no count still finds its
        // row and does not add another.
        for (const auto& [editWords, wrong] : stageEnds) {
            QorWorkEnd(recorder(), editWords, wrong);
            row = progressRows();
            QCOMPARE(row.count(), 1);
            QCOMPARE(row.integer(QStringLiteral("edit_words")), editWords);
            QCOMPARE(row.integer(QStringLiteral("words_wrong")), wrong);
            QCOMPARE(row.boolean(QStringLiteral("exercise_done")), true);
            QVERIFY(row.dateTime(QStringLiteral("time_out")) >= timeIn);
            // A stage end moves time_out only; the start time must stay as QorWorkStart wrote it.
            QCOMPARE(row.dateTime(QStringLiteral("time_in")), timeIn);
            QCOMPARE(row.integer(QStringLiteral("usr_login_id")), usrLoginId);
        }
        QCOMPARE(session().usr_running_exercise_id, key);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void aRepeatedExerciseGetsARowOfItsOwn()
    {
        QorWorkStart(recorder(), 1);
        const int first = session().usr_running_exercise_id;
        QorWorkEnd(recorder(), 3, 2);
        QorWorkStart(recorder(), 1);
        const int second = session().usr_running_exercise_id;
        // The session holds one key at a time. The second start has to replace it, or the next
        // stage end would overwrite the first attempt's counts.
        QVERIFY(second > 0 && second != first);
        QorWorkEnd(recorder(), 3, 0);
        // The second attempt ended with 0 wrong words, so a 2 here proves that its stage end left
        // the first row alone.
        QCOMPARE(progressRow(first).integer(QStringLiteral("words_wrong")), 2);
        QCOMPARE(progressRow(second).integer(QStringLiteral("words_wrong")), 0);
        QCOMPARE(progressRows().count(), 2);
    }

    void aStageEndWithoutItsOwnRowAddsIt()
    {
        // An earlier attempt of this run, complete.
        QorWorkStart(recorder(), 1);
        const int earlier = session().usr_running_exercise_id;
        QorWorkEnd(recorder(), 3, 1);

        // The next attempt's start fails; its stage ends must not touch the earlier row.
        session().intCode = 2;
        // Only inserts into this table are refused, and only until allowAgain(), so the start
        // fails while the connection itself stays usable.
        m_db->refuse(QStringLiteral("INSERT"), QStringLiteral("usr_running_exercise"));
        QorWorkStart(recorder(), 2);
        m_db->allowAgain(QStringLiteral("usr_running_exercise"));
        QCOMPARE(m_messages->texts(), QStringList{StartProblem});
        // The failed start must also clear the key of the earlier attempt. If that key stayed, the
        // next stage end would update the finished row.
        QCOMPARE(session().usr_running_exercise_id, 0);

        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // With key 0 there is no row to update, so this end inserts one and puts its key in the
        // session. The following end, 5 and 3, then updates that same row, which leaves two rows
        // in all.
        QorWorkEnd(recorder(), 5, 2);
        const int own = session().usr_running_exercise_id;
        QVERIFY(own > 0 && own != earlier);
        QorWorkEnd(recorder(), 5, 3);
        QCOMPARE(session().usr_running_exercise_id, own);

        QCOMPARE(progressRows().count(), 2);
        const Rows old = progressRow(earlier);
        QCOMPARE(old.integer(QStringLiteral("type_exercise_id")), 1);
        QCOMPARE(old.integer(QStringLiteral("edit_words")), 3);
        QCOMPARE(old.integer(QStringLiteral("words_wrong")), 1);
        const Rows row = progressRow(own);
        QCOMPARE(row.integer(QStringLiteral("usr_login_id")), 5);
        QCOMPARE(row.integer(QStringLiteral("usr_data_id")), 7);
        // QorWorkEnd is not told the exercise, yet the row it adds must carry type 2, not the
        // earlier attempt's 1.
        QCOMPARE(row.integer(QStringLiteral("type_exercise_id")), 2);
        QCOMPARE(row.integer(QStringLiteral("edit_words")), 5);
        QCOMPARE(row.integer(QStringLiteral("words_wrong")), 3);
        QCOMPARE(row.boolean(QStringLiteral("exercise_done")), true);
        QVERIFY(row.dateTime(QStringLiteral("time_in")) >= before);
        QCOMPARE(row.date(QStringLiteral("date_in")),
                 row.dateTime(QStringLiteral("time_in")).date());
        QVERIFY(row.dateTime(QStringLiteral("time_out")) >=
                row.dateTime(QStringLiteral("time_in")));
        // Still the one message of the failed start: adding the row later is not reported to the
        // pupil.
        QCOMPARE(m_messages->shown.size(), 1);
    }

    void aStageEndWhoseRowWasDeletedAddsItAgain()
    {
        QorWorkStart(recorder(), 1);
        const int deleted = session().usr_running_exercise_id;
        QorWorkEnd(recorder(), 3, 1);
        // The row goes behind the session's back: its key is still set, so the next stage end
        // tries a row that no longer exists.
        m_db->run(QStringLiteral("DELETE FROM usr_running_exercise"));

        // The counts of the next stage end are not lost on a row that is gone.
        QorWorkEnd(recorder(), 3, 2);
        const int own = session().usr_running_exercise_id;
        // A new key shows that the end added a row after finding none to change. The session must
        // take it over, or the end after this one would add yet another row.
        QVERIFY(own > 0 && own != deleted);
        QorWorkEnd(recorder(), 3, 4);
        QCOMPARE(session().usr_running_exercise_id, own);

        QCOMPARE(progressRows().count(), 1);
        const Rows row = progressRow(own);
        QCOMPARE(row.integer(QStringLiteral("type_exercise_id")), 1);
        QCOMPARE(row.integer(QStringLiteral("edit_words")), 3);
        QCOMPARE(row.integer(QStringLiteral("words_wrong")), 4);
        QCOMPARE(row.boolean(QStringLiteral("exercise_done")), true);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void failedStepsShowTheirMessage_data()
    {
        QTest::addColumn<QString>("step");     // start, end, end without row, result
        QTest::addColumn<QString>("breakage"); // trigger event refused, or "missing" table
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");

        QTest::newRow("start refused") << "start"
                                       << "INSERT"
                                       << "usr_running_exercise" << StartProblem;
        QTest::newRow("start, table missing") << "start"
                                              << "missing"
                                              << "usr_running_exercise" << StartProblem;
        // Here a row exists, so the stage end is an UPDATE; in the case without a row it is an
        // INSERT. The refused event has to match, or the step would simply succeed.
        QTest::newRow("stage end refused") << "end"
                                           << "UPDATE"
                                           << "usr_running_exercise" << EndProblem;
        QTest::newRow("stage end without row refused") << "end without row"
                                                       << "INSERT"
                                                       << "usr_running_exercise" << EndProblem;
        QTest::newRow("wrong answer refused") << "result"
                                              << "INSERT"
                                              << "usr_running_login" << ResultProblem;
        QTest::newRow("wrong answer, table missing") << "result"
                                                     << "missing"
                                                     << "usr_running_login" << ResultProblem;
        // A run's answers go in one statement: one message, and not one row of them.
        QTest::newRow("a run's wrong answers refused") << "results"
                                                       << "INSERT"
                                                       << "usr_running_login" << ResultProblem;
    }

    void failedStepsShowTheirMessage()
    {
        QFETCH(QString, step);
        QFETCH(QString, breakage);
        QFETCH(QString, table);
        QFETCH(QString, message);

        // Stays 0 except for "end", the one step that runs after a successful start. The session's
        // key is compared with it after the failure.
        int key = 0;
        if (step == QLatin1String("end")) {
            QorWorkStart(recorder(), 1);
            QorWorkEnd(recorder(), 3, 1);
            key = session().usr_running_exercise_id;
        }
        // Renaming keeps the table and its rows for later, while the server reports it as unknown,
        // a different error from the trigger's refusal.
        if (breakage == QLatin1String("missing"))
            m_db->run(QStringLiteral("ALTER TABLE %1 RENAME TO lt_away").arg(table));
        else
            m_db->refuse(breakage, table);

        // The last branch serves both kinds of stage end. Its 4 wrong words differ from the 1
        // stored beforehand, so the check below can tell whether the refused change got through.
        if (step == QLatin1String("start"))
            QorWorkStart(recorder(), 1);
        else if (step == QLatin1String("result"))
            QorWorkResult(recorder(), 1, 10, 2, QStringLiteral("hous"));
        else if (step == QLatin1String("results"))
            QorWorkResults(recorder(), 1, {{"hous", 10, 2}, {"dgo", 20, 3}});
        else
            QorWorkEnd(recorder(), 3, 4);

        // Undone before the first check: a failing QCOMPARE leaves the function at once, and the
        // table would stay broken for the data rows that follow. The checks also read these
        // tables.
        if (breakage == QLatin1String("missing"))
            m_db->run(QStringLiteral("ALTER TABLE lt_away RENAME TO %1").arg(table));
        else
            m_db->allowAgain(table);

        // Comparing the whole list also proves that there is just one message, even for the run
        // with two answers.
        QCOMPARE(m_messages->texts(), QStringList{message});
        QCOMPARE(m_messages->shown.first().kind, MessageKind::Plain);
        QCOMPARE(session().usr_running_exercise_id, key);
        if (step == QLatin1String("end")) {
            // The failed change is discarded: the row keeps the earlier stage end.
            const Rows row = progressRow(key);
            QCOMPARE(row.integer(QStringLiteral("words_wrong")), 1);
            QCOMPARE(progressRows().count(), 1);
        } else {
            QCOMPARE(progressRows().count(), 0);
            QCOMPARE(wrongAnswers().count(), 0);
        }

        // The routines go on working once the database takes rows again.
        QorWorkResult(recorder(), 1, 10, 2, QStringLiteral("hous"));
        // None of the steps above left an answer behind, so exactly one row shows that this call
        // was stored and that nothing from the failed step was sent later.
        QCOMPARE(wrongAnswers().count(), 1);
        QCOMPARE(m_messages->shown.size(), 1);
    }

    void wrongAnswersAreStoredAsTyped_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("plain") << "hous";
        QTest::newRow("apostrophe") << "don't";
        // Would end the string and empty the table if the input were pasted into the statement
        // text.
        QTest::newRow("quotes and SQL") << "\"x'); DELETE FROM usr_running_login; --";
        QTest::newRow("backslash") << "a\\b\\'";
        QTest::newRow("umlauts and acute") << "Straße don´t";
        QTest::newRow("blanks kept") << "  house  ";
        // An empty answer is still a wrong answer and must get its row.
        QTest::newRow("empty") << "";
    }

    void wrongAnswersAreStoredAsTyped()
    {
        QFETCH(QString, input);
        // Exercise type 3, word 4711 and level 2 all differ, so swapped arguments or columns would
        // show up in the checks.
        QorWorkResult(recorder(), 3, 4711, 2, input);
        const Rows row = wrongAnswers();
        QCOMPARE(row.count(), 1);
        QCOMPARE(row.text(QStringLiteral("usr_input")), input);
        QCOMPARE(row.integer(QStringLiteral("usr_login_id")), 5);
        QCOMPARE(row.integer(QStringLiteral("usr_data_id")), 7);
        QCOMPARE(row.integer(QStringLiteral("word_exercise_id")), 4711);
        QCOMPARE(row.integer(QStringLiteral("exercise_level")), 2);
        QCOMPARE(row.integer(QStringLiteral("type_exercise_id")), 3);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void everyWrongAnswerGetsItsOwnRow_data()
    {
        // Both ways of sending must leave the same rows in the same order.
        QTest::addColumn<bool>("wholeRun");
        QTest::newRow("one by one") << false;
        QTest::newRow("a whole run at once") << true;
    }

    void everyWrongAnswerGetsItsOwnRow()
    {
        QFETCH(bool, wholeRun);
        session().usr_login_id = 0; // demonstration account
        if (wholeRun) {
            // The entries of a run are given as input, word, level, whereas QorWorkResult takes
            // word, level, input.
            QorWorkResults(recorder(), 1, {{"hous", 10, 1}, {"hous", 10, 1}, {"dgo", 20, 3}});
        } else {
            QorWorkResult(recorder(), 1, 10, 1, QStringLiteral("hous"));
            QorWorkResult(recorder(), 1, 10, 1, QStringLiteral("hous"));
            QorWorkResult(recorder(), 1, 20, 3, QStringLiteral("dgo"));
        }
        Rows rows = wrongAnswers();
        QStringList seen;
        for (rows.first(); !rows.atEnd(); rows.next())
            seen.append(QStringLiteral("%1/%2/%3/%4")
                            .arg(rows.integer(QStringLiteral("usr_login_id")))
                            .arg(rows.integer(QStringLiteral("word_exercise_id")))
                            .arg(rows.integer(QStringLiteral("exercise_level")))
                            .arg(rows.text(QStringLiteral("usr_input"))));
        // The same mistake made twice counts twice: equal answers are not merged, and they keep
        // the order in which they were made.
        QCOMPARE(seen, (QStringList{"0/10/1/hous", "0/10/1/hous", "0/20/3/dgo"}));
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_running_login "
                                            "WHERE usr_login_id IS NULL"))
                     .integer(QStringLiteral("n")),
                 0);
    }

    // The server stores a run's wrong answers, and the link breaks before the answer
    // arrives: the second send finds the receipts and writes nothing again.
    void aRunsWrongAnswersSurviveALostAnswerOnce()
    {
        const ConnectionParams direct = m_db->params();
        FaultProxy proxy(direct.host, quint16(direct.port));
        ConnectionParams viaProxy = direct;
        viaProxy.port = proxy.port();
        // The connection is opened before the proxy is told to drop, so the break falls on the
        // run's statement and not on the setting up of the connection.
        m_conn->setParams(viaProxy);
        m_conn->open();

        proxy.dropAfterReplies(1);
        QorWorkResults(recorder(), 1, {{"hous", 10, 2}, {"dgo", 20, 3}, {"hous", 10, 2}});
        // Makes sure the link really broke; over an undisturbed link the checks below would pass
        // without testing anything.
        QCOMPARE(proxy.dropped(), 1);

        QVERIFY(m_messages->shown.isEmpty());
        Rows rows = wrongAnswers();
        QStringList seen;
        for (rows.first(); !rows.atEnd(); rows.next())
            seen.append(QStringLiteral("%1/%2/%3")
                            .arg(rows.integer(QStringLiteral("word_exercise_id")))
                            .arg(rows.integer(QStringLiteral("exercise_level")))
                            .arg(rows.text(QStringLiteral("usr_input"))));
        // The first and third answers are identical, yet both are kept while the second send adds
        // none. A repeat must therefore be recognised by its receipt, not by equal content.
        QCOMPARE(seen, (QStringList{"10/2/hous", "20/3/dgo", "10/2/hous"}));
        // Every row has its receipt, which names it.
        QCOMPARE(
            m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_running_login l "
                                       "JOIN write_receipt r ON r.row_id = l.usr_running_login_id"))
                .integer(QStringLiteral("n")),
            3);
    }
};

// Runs the tests with an event loop but without a display. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ProgressRecordsTest)
#include "test_progress_records.moc"
