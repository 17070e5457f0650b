// Selecting an exercise by its code in the code box on its own: the lookup, the
// login-history row, the done mark, the word list and whether the trainer is asked
// for. The trainer opening in the main window and the keys across its boxes are
// tested with the main window (tests/shell).
#include "core/Session.h"
#include "exercise/CodeBox.h"
#include "exercise/ExerciseSelection.h"
#include "exercise/ExerciseStore.h"
#include "store/Database.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Compared word for word with the recorded message in selectsByCode(), so the text here has to
// change together with the one the selection shows.
const QString Unknown = QStringLiteral("Unbekannter Code! Bitte neu eingeben");
const QString NoWords = QStringLiteral("Diese Übung enthält keine Wörter.");

// Exercises 1 "7K3QD" (three words, one with NULL columns), 2 "LEER" (none),
// 3 "VIEL" (twelve, stored in falling id order), 4 "AB 12" (one) and 5 "ALT9" (one,
// withdrawn by the teachers); the pupil 7 has the login-history rows 5 and 6.
const char* Fixture = R"(
INSERT INTO lesson_to_code (lesson_to_code_id, code)
VALUES (1, '7K3QD'), (2, 'LEER'), (3, 'VIEL'), (4, 'AB 12');
INSERT INTO lesson_to_code (lesson_to_code_id, code, withdrawn_at) VALUES (5, 'ALT9', now());
INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english,
    lupe_points_english, additive_before_german, additive_before_english,
    additive_next_german, additive_next_english)
VALUES (30, 1, 'Hund', 'dog', 'd#g', 'Unser', 'Our', ', Bello, bellt.', ', Bello, barks.'),
       (10, 1, 'Haus', 'house', 'h#u#e', 'Wir wohnen in einem', 'We live in a', '.', '.'),
       (20, 1, 'Apfel', NULL, NULL, NULL, NULL, NULL, NULL),
       (40, 4, 'Katze', 'cat', 'c#t', '', '', '', ''),
       (50, 5, 'Maus', 'mouse', 'm##s#', '', '', '', '');
INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english)
SELECT i, 3, 'Wort ' || i, 'word ' || i FROM generate_series(120, 109, -1) AS i;
INSERT INTO usr_login_history (usr_login_id, usr_data_id) VALUES (5, 7), (6, 7);
)";

// Both ends are included: ids(109, 118) gives ten entries. They are strings because the session
// keeps a word's id as text in column 0 of its entry.
QStringList ids(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

// One database, one connection, one code box and one selection object serve all tests; init() puts
// tables, session, messages and openings back before each test row. A test presses Start through
// select() and then compares four places: the field, the recorded messages, the login-history rows
// and the session. An opening of the trainer shows up as an entry in m_openings.
class ExerciseSelectionTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order of declaration, so the selection goes before the box,
    // connection and session it was built on, and the database goes last.
    std::unique_ptr<TestDatabase> m_db;
    Database m_conn;
    Session m_session;
    std::unique_ptr<CodeBox> m_box;
    std::unique_ptr<ExerciseSelection> m_selection;
    std::unique_ptr<RecordingMessages> m_messages;
    // What the trainer would have been given, one entry per opening.
    struct Opening
    {
        int intCode;
        bool exerciseDone;
        int worteGesamt;
        // Words stand at index 1 to 10, which is why there are eleven entries; the tests do not
        // look at entry 0.
        std::array<WordEntry, 11> words;
    };
    QList<Opening> m_openings;

    Session& session() { return m_session; }
    QLineEdit* txtCode() { return m_box->txtCode(); }

    // Types the code into the field as a pupil would and presses Start.
    void select(const QString& typed)
    {
        // The box is shared by all tests and keyClicks() adds to the text already there, so a code
        // left from an earlier selection has to go first.
        txtCode()->clear();
        QTest::keyClicks(txtCode(), typed);
        // The focus leaves the field before the click, so a later hasFocus() on the field shows
        // that the selection put it back there.
        m_box->bBtnStart()->setFocus();
        QTest::mouseClick(m_box->bBtnStart(), Qt::LeftButton);
    }

    // A row without an exercise holds NULL and reads as 0 here, so 0 stands for "nothing
    // recorded".
    int historyExercise(int usrLoginId)
    {
        return m_db
            ->query(QStringLiteral("SELECT lesson_to_code_id FROM usr_login_history "
                                   "WHERE usr_login_id = ?"),
                    {usrLoginId})
            .integer(QStringLiteral("lesson_to_code_id"));
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("selection"));
        m_conn.setParams(m_db->params());
        m_box = std::make_unique<CodeBox>();
        m_selection = std::make_unique<ExerciseSelection>(*m_box, m_conn, m_session);
        // Instead of the trainer opening, a note of what it would be given.
        connect(m_selection.get(), &ExerciseSelection::trainerWanted, this, [this] {
            m_openings.append({session().intCode, session().exercise_done, session().WorteGesamt,
                               session().STRActiveWord});
        });
        m_box->show();
        QApplication::setActiveWindow(m_box.get());
        // A widget has the keyboard focus only while its window is active; without this wait the
        // hasFocus() checks could fail for no fault of the selection.
        QVERIFY(QTest::qWaitForWindowActive(m_box.get()));
    }

    void init()
    {
        // The fixture inserts fixed ids, so the rows of the test before have to be gone before it
        // runs again.
        m_db->clear();
        m_db->run(QString::fromUtf8(Fixture));
        m_messages = std::make_unique<RecordingMessages>();
        m_openings.clear();
        session() = Session{};
        session().usr_data_id = 7;
        // Of the pupil's two login rows, 5 is the current one; row 6 must stay untouched, which
        // shows that the selection writes by login and not by pupil.
        session().usr_login_id = 5;
        // The session has just been emptied, so the claim is taken anew, for the same pupil as
        // usr_data_id, and the connection gets the one the session holds.
        session().claim = m_db->claimFor(7);
        m_conn.setClaim(session().claim);
    }

    // Dropped here so that two recorders never exist at once: the assignment in init() alone would
    // build the new one before destroying the old.
    void cleanup() { m_messages.reset(); }

    void selectsByCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // plain message shown, if any
        QTest::addColumn<int>("intCode");     // 0: the code was not accepted
        QTest::addColumn<QStringList>("wordIds");
        QTest::addColumn<bool>("opened");

        QTest::newRow("typed in lower case") << "7k3qd"
                                             << "" << 1 << QStringList{"10", "20", "30"} << true;
        QTest::newRow("stored code with a blank") << "ab 12"
                                                  << "" << 4 << QStringList{"40"} << true;
        // The twelve words were inserted with ids 120 down to 109. The ten lowest are 109 to 118,
        // so 119 and 120 fall away and the stored order must not show through.
        QTest::newRow("more than ten words: first ten by id") << "viel"
                                                              << "" << 3 << ids(109, 118) << true;
        // The code itself is valid: it is recorded and intCode becomes 2, but a message takes the
        // place of the trainer.
        QTest::newRow("no words") << "leer" << NoWords << 2 << QStringList{} << false;
        // Blanks belong to the code, as "AB 12" needs its own, so one too many in front or behind
        // makes it a different, unknown code.
        QTest::newRow("leading blank") << " 7K3QD" << Unknown << 0 << QStringList{} << false;
        QTest::newRow("trailing blank") << "7K3QD " << Unknown << 0 << QStringList{} << false;
        QTest::newRow("unknown code") << "ZZ999" << Unknown << 0 << QStringList{} << false;
        QTest::newRow("withdrawn code") << "alt9" << Unknown << 0 << QStringList{} << false;
        // With nothing typed, or only blanks, the selection ends without a message, unlike an
        // unknown code.
        QTest::newRow("empty") << ""
                               << "" << 0 << QStringList{} << false;
        QTest::newRow("blanks only") << "   "
                                     << "" << 0 << QStringList{} << false;
    }

    void selectsByCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, intCode);
        QFETCH(QStringList, wordIds);
        QFETCH(bool, opened);

        // Values of an earlier selection, kept when the code is not accepted.
        session().intCode = 99;
        session().WorteGesamt = 7;
        session().exercise_done = true;

        select(typed);

        // The field turns what is typed into capitals, so "7k3qd" finds the stored 7K3QD.
        QCOMPARE(txtCode()->text(), typed.toUpper());
        QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        for (const auto& shown : std::as_const(m_messages->shown))
            QCOMPARE(shown.kind, MessageKind::Plain);
        QCOMPARE(m_openings.size(), opened ? 1 : 0);
        // For a code that was not accepted intCode is 0, which is also what an unwritten row reads
        // as, so one comparison covers both cases.
        QCOMPARE(historyExercise(5), intCode);
        QCOMPARE(historyExercise(6), 0);

        // A refused code must leave the running session whole: the values set above are still
        // there and the pupil can type again at once.
        if (intCode == 0) {
            QCOMPARE(session().intCode, 99);
            QCOMPARE(session().WorteGesamt, 7);
            QCOMPARE(session().exercise_done, true);
            QVERIFY(txtCode()->hasFocus());
            return;
        }
        QCOMPARE(session().intCode, intCode);
        // The fixture holds no earlier attempts, so the mark set to true above has to come back as
        // false.
        QCOMPARE(session().exercise_done, false);
        QCOMPARE(session().WorteGesamt, int(wordIds.size()));
        QStringList loaded;
        for (int i = 1; i <= session().WorteGesamt; ++i)
            loaded.append(session().STRActiveWord[i][0]);
        QCOMPARE(loaded, wordIds);
        if (opened) {
            QCOMPARE(m_openings.first().intCode, intCode);
            QCOMPARE(m_openings.first().worteGesamt, int(wordIds.size()));
        } else {
            QVERIFY(txtCode()->hasFocus());
        }
    }

    void copiesTheEightColumnsOfEachWord()
    {
        select(QStringLiteral("7K3QD"));
        QCOMPARE(m_openings.size(), 1);
        const auto& words = m_openings.first().words;
        // The order is id, German, English, lupe_points_english, then the additions before
        // (German, English) and next (German, English). Code that reads entries by index depends
        // on it.
        QCOMPARE(QStringList(words[1].begin(), words[1].end()),
                 (QStringList{"10", "Haus", "house", "h#u#e", "Wir wohnen in einem", "We live in a",
                              ".", "."}));
        // NULL columns read as empty text.
        QCOMPARE(QStringList(words[2].begin(), words[2].end()),
                 (QStringList{"20", "Apfel", "", "", "", "", "", ""}));
        // Entry 3 is id 30, inserted first but sorted last; column 7 is additive_next_english.
        QCOMPARE(words[3][7], QStringLiteral(", Bello, barks."));
    }

    // VIEL puts ids 109 to 118 into entries 1 to 10. 7K3QD then writes 10, 20 and 30 over entries
    // 1 to 3, so entry 4 still holds 112. Whoever reads the list has to stop at WorteGesamt.
    void aSecondSelectionOverwritesTheFirst()
    {
        select(QStringLiteral("VIEL"));
        select(QStringLiteral("7K3QD"));
        QCOMPARE(m_openings.size(), 2);
        QCOMPARE(historyExercise(5), 1);
        QCOMPARE(historyExercise(6), 0);
        QCOMPARE(session().intCode, 1);
        QCOMPARE(session().WorteGesamt, 3);
        QCOMPARE(session().STRActiveWord[3][0], QStringLiteral("30"));
        // Entries above the new word count keep the earlier exercise's words.
        QCOMPARE(session().STRActiveWord[4][0], QStringLiteral("112"));
        QCOMPARE(session().STRActiveWord[10][0], QStringLiteral("118"));
    }

    void demonstrationAccountChangesNoLoginRow()
    {
        // No login row has the id 0. The count below runs over the whole table, so a write to any
        // row would be noticed, while the trainer opens as usual.
        session().usr_login_id = 0;
        select(QStringLiteral("7K3QD"));
        QCOMPARE(m_openings.size(), 1);
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_login_history "
                                            "WHERE lesson_to_code_id IS NOT NULL"))
                     .integer(QStringLiteral("n")),
                 0);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void takesTheDoneMarkFromEarlierAttempts_data()
    {
        QTest::addColumn<QString>(
            "attempts"); // (usr_data_id, type_exercise_id, exercise_done) rows
        QTest::addColumn<bool>("done");
        QTest::newRow("no earlier attempt") << "" << false;
        QTest::newRow("done") << "(7, 1, true)" << true;
        QTest::newRow("not done") << "(7, 1, false)" << false;
        // An attempt whose mark was never set counts as not done.
        QTest::newRow("done mark NULL") << "(7, 1, NULL)" << false;
        QTest::newRow("several, all done") << "(7, 1, true), (7, 1, true)" << true;
        // This row and the next differ from a match in one key each, so both pupil and exercise
        // must restrict the lookup.
        QTest::newRow("another pupil's") << "(8, 1, true)" << false;
        QTest::newRow("another exercise's") << "(7, 4, true)" << false;
    }

    void takesTheDoneMarkFromEarlierAttempts()
    {
        QFETCH(QString, attempts);
        QFETCH(bool, done);
        // Without rows the statement would end after VALUES and be a syntax error.
        if (!attempts.isEmpty())
            m_db->run(QStringLiteral("INSERT INTO usr_running_exercise "
                                     "(usr_data_id, type_exercise_id, exercise_done) VALUES ") +
                      attempts);
        // Starting from the opposite value shows that the selection writes the mark both ways and
        // does not merely leave it alone.
        session().exercise_done = !done;
        select(QStringLiteral("7K3QD"));
        QCOMPARE(m_openings.size(), 1);
        QCOMPARE(m_openings.first().exerciseDone, done);
        QCOMPARE(session().exercise_done, done);
    }

    void aDatabaseErrorEndsTheSelectionAtItsStep()
    {
        // Only the loading of the words needs this table, so the earlier steps succeed. The name
        // is restored before the first check, because a failing check leaves the function and the
        // next init() could not fill the table.
        m_db->run(QStringLiteral("ALTER TABLE word_exercise RENAME TO word_exercise_away"));
        select(QStringLiteral("7K3QD"));
        m_db->run(QStringLiteral("ALTER TABLE word_exercise_away RENAME TO word_exercise"));
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.first().kind, MessageKind::Error);
        QVERIFY(m_messages->shown.first().text.contains(QStringLiteral("word_exercise")));
        QVERIFY(m_openings.isEmpty());
        // The steps before the failing one stay done.
        QCOMPARE(historyExercise(5), 1);
        // After such an error the session already names the new exercise although its words were
        // not loaded.
        QCOMPARE(session().intCode, 1);
    }

    void statementsUseAnIndex_data()
    {
        // Each statement with literal values in place of its "?".
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("values");
        // Values are pasted into the SQL as they stand, so a text brings its own quotes. They are
        // used up from left to right in the order of the "?".
        QTest::newRow("code") << ExerciseStore::SqlFindExercise << QStringList{"'7K3QD'"};
        QTest::newRow("login row") << ExerciseStore::SqlRecordSelection << QStringList{"1", "5"};
        QTest::newRow("done mark") << ExerciseStore::SqlExerciseDone << QStringList{"7", "1"};
        QTest::newRow("words") << ExerciseStore::SqlLoadWords << QStringList{"1", "10"};
        QTest::newRow("stage end") << ExerciseStore::SqlUpdateProgressEnd
                                   << QStringList{"5", "7", "1", "3", "0", "now()", "1"};
    }

    void statementsUseAnIndex()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, values);
        QString literal;
        // The loop walks the statement, not the result, so a "?" inside a pasted value would not
        // be replaced again. Too few values fail inside the loop, too many after it.
        for (const QChar c : sql) {
            if (c == u'?') {
                QVERIFY(!values.isEmpty());
                literal += values.takeFirst();
            } else {
                literal += c;
            }
        }
        QVERIFY(values.isEmpty());
        // With sequential scans priced out, a plan still shows one only when no index fits.
        m_db->run(QStringLiteral(
            "CREATE OR REPLACE FUNCTION lt_plan(q text) RETURNS SETOF text LANGUAGE plpgsql AS $$ "
            "DECLARE line text; BEGIN SET LOCAL enable_seqscan = off; "
            "FOR line IN EXECUTE 'EXPLAIN ' || q LOOP RETURN NEXT line; END LOOP; END $$"));
        // EXPLAIN without ANALYZE only plans, so the updates change no row. The function keeps SET
        // LOCAL and EXPLAIN in one transaction; the setting would be gone in the next. The
        // statement travels as a bound value and needs no extra quoting.
        Rows plan = m_db->query(QStringLiteral("SELECT lt_plan(?) AS line"), {literal});
        QStringList lines;
        for (plan.first(); !plan.atEnd(); plan.next())
            lines.append(plan.text(QStringLiteral("line")));
        // The whole plan is printed on failure, to show which table was scanned.
        QVERIFY2(!lines.join(u'\n').contains(QStringLiteral("Seq Scan")),
                 qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(ExerciseSelectionTest)
#include "test_exercise_selection.moc"
