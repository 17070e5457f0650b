/*
 * Drives a whole trainer run with typed answers and compares what it asks, counts, plays and
 * stores with fixed expectations. A test fills the session with setWords(), calls start() for the
 * first word, then calls answer() until it has seen enough or the view closes. The run calls back
 * into RecordingView, which reads the stage and the counts from that same run and notes them. One
 * run, session and database connection serve all tests, so init() empties the tables and the noted
 * messages and sounds, while start() resets the view.
 */
#include "NotingPlayer.h"
#include "core/Session.h"
#include "exercise/TrainerRun.h"
#include "store/Database.h"
#include "support/NullTrainerView.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QFileInfo>
#include <QtTest>

namespace {

const int PupilId = 7;
const int LoginId = 11;
const int ExerciseId = 5;

const QString Careful = QStringLiteral(" Schreibe sorgfältig");
const QString Done = QStringLiteral("Toll, alle Übungen wurden von Dir abgearbeitet!");

// Stands in for the trainer window: notes each word asked as "stage:word", each
// stage entered with the wrong answers counted so far, and "end" when it closes.
class RecordingView : public NullTrainerView
{
public:
    // Must be set before the first start(): showLook() and presentWord() use it without a null
    // check.
    const TrainerRun* run = nullptr;
    QStringList steps;
    QList<QPair<int, int>> entered;

    void showLook(bool) override
    {
        // The values are copied at the moment of the call, so an entry keeps the count at stage
        // entry even when wrong answers follow.
        const TrainerState& s = run->trainer().state();
        entered.append({s.Stufe, s.words_wrong});
    }
    void presentWord(const CurrentWord&) override
    {
        const TrainerState& s = run->trainer().state();
        steps << QStringLiteral("%1:%2").arg(s.Stufe).arg(s.LastWord);
    }
    void UebungFertig() override
    {
        steps << QStringLiteral("end");
        // wholeRunCountsAndRecords() loops on this flag, so closing the view is what ends its
        // answers.
        shown = false;
    }
};

} // namespace

// A run of the trainer without its window, on a real database.
class TestTrainerRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void carefulMessageOncePerRun();
    void nextWord_data();
    void nextWord();
    void wholeRunCountsAndRecords_data();
    void wholeRunCountsAndRecords();
    void listWithoutAnswerableWordEndsAtOnce_data();
    void listWithoutAnswerableWordEndsAtOnce();

private:
    void setWords(const QStringList& english);
    // Begins a run and asks its first word.
    void start();
    // "=" answers the asked word correctly; anything else is typed as it stands.
    void answer(const QString& typed);

    // The order of these members matters: m_run is built from the connection, session, player and
    // view, so it comes last and is destroyed first.
    TestDatabase m_db{QStringLiteral("trainer_run")};
    RecordingMessages m_messages;
    Database m_conn;
    Session m_session;
    NotingPlayer m_player;
    RecordingView m_view;
    // Without an outbox: the records go straight to the database.
    TrainerRun m_run{m_conn, m_session, nullptr, &m_player, m_view};
};

void TestTrainerRun::initTestCase()
{
    m_conn.setParams(m_db.params());
    Session& s = m_session;
    // The tests here compare only the sound names noted by the player, not what the files hold.
    s.SoundPfad = QStringLiteral("/nowhere/");
    s.usr_data_id = PupilId;
    // The session and the connection get the same claim, made for the pupil whose id the stored
    // rows must carry.
    s.claim = m_db.claimFor(PupilId);
    m_conn.setClaim(s.claim);
    s.usr_login_id = LoginId;
    s.intCode = ExerciseId;
    // The run takes the view in its constructor, so the view can get its pointer back only after
    // both exist.
    m_view.run = &m_run;
}

void TestTrainerRun::init()
{
    m_db.clear();
    m_messages.clear();
    m_player.opened.clear();
    // wholeRunCountsAndRecords() sets this to true for one of its rows; without the reset, later
    // tests would start with an exercise already done.
    m_session.exercise_done = false;
}

void TestTrainerRun::setWords(const QStringList& english)
{
    Session& s = m_session;
    // Slots beyond this count keep their old words: after a list of three, a list of one still
    // leaves the second and third word in the session.
    s.WorteGesamt = int(english.size());
    for (int i = 0; i < english.size() && i < 10; ++i) {
        // Slots count from 1, and each is emptied first so that nothing from an earlier list shows
        // through.
        s.STRActiveWord[i + 1] = WordEntry{};
        // The first word gets id 101, the second 102. The sound names and the stored wrong answers
        // are checked against these ids.
        s.STRActiveWord[i + 1][0] = QString::number(100 + i + 1);
        s.STRActiveWord[i + 1][2] = english[i];
        // A gap pattern that hides the second letter.
        s.STRActiveWord[i + 1][3] = QString(english[i]).replace(1, 1, u'#');
    }
}

void TestTrainerRun::start()
{
    // The view is opened and emptied before the run starts, because starting it already asks the
    // first word and that step must be kept.
    m_view.shown = true;
    m_view.steps.clear();
    m_view.entered.clear();
    m_run.begin();
    m_run.start();
}

void TestTrainerRun::answer(const QString& typed)
{
    // The word is looked up at the time of the call, so "=" fits whichever word is being asked. An
    // empty text is passed on as an empty answer.
    m_run.submit(typed == QLatin1String("=") ? m_run.trainer().word().WordEnglish : typed);
}

void TestTrainerRun::carefulMessageOncePerRun()
{
    setWords({QStringLiteral("house")});
    start();
    // The list has one word, so both empty answers go to it. Both count as wrong, but only the
    // first brings the message.
    answer(QString());
    answer(QString());
    QCOMPARE(m_messages.texts(), QStringList{Careful});
    QCOMPARE(m_run.trainer().state().words_wrong, 2);
    QVERIFY(m_run.trainer().state().Ergebnis.isEmpty());

    // The messages are not cleared here, so the second run's own message makes two in the list.
    start();
    answer(QString());
    QCOMPARE(m_messages.texts(), QStringList({Careful, Careful}));
}

void TestTrainerRun::nextWord_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("answers");
    // The step before each answer and the one after the last.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("wrong");

    const QStringList three = {"house", "tree", "cat"};
    // A missed word goes to the end of the queue: after "hous" the order is 2, 3, then 1 again,
    // and only its right answer opens stage 2. There is always one more step than answers.
    QTest::newRow("wrong, right, right, right")
        << three << QStringList{"hous", "=", "=", "="}
        << QStringList{"1:1", "1:2", "1:3", "1:1", "2:1"} << 1;
    QTest::newRow("second word wrong") << three << QStringList{"=", "tre", "=", "="}
                                       << QStringList{"1:1", "1:2", "1:3", "1:2", "2:1"} << 1;
    QTest::newRow("invalid comes back like wrong")
        << three << QStringList{"=", "", "=", "="} << QStringList{"1:1", "1:2", "1:3", "1:2", "2:1"}
        << 1;
    QTest::newRow("single word until right")
        << QStringList{"house"} << QStringList{"hous", "hose", "="}
        << QStringList{"1:1", "1:1", "1:1", "2:1"} << 2;
    // Only "house" can be asked. It keeps its place in the list, so the steps say word 2 and not
    // word 1.
    QTest::newRow("unanswerable words are left out")
        << QStringList{"", "house", "Mr.", "   "} << QStringList{"hous", "="}
        << QStringList{"1:2", "1:2", "2:2"} << 1;
}

void TestTrainerRun::nextWord()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, steps);
    QFETCH(int, wrong);

    setWords(words);
    start();
    for (const QString& a : answers)
        answer(a);
    QCOMPARE(m_view.steps, steps);
    QCOMPARE(m_run.trainer().state().words_wrong, wrong);
}

void TestTrainerRun::wholeRunCountsAndRecords_data()
{
    QTest::addColumn<bool>("doneBefore");
    QTest::newRow("first attempt") << false;
    QTest::newRow("done before") << true;
}

void TestTrainerRun::wholeRunCountsAndRecords()
{
    QFETCH(bool, doneBefore);
    m_session.exercise_done = doneBefore;
    setWords({"house", "tree"});
    start();
    // The progress row exists as soon as the run has started, before any answer.
    QCOMPARE(m_db.query("SELECT * FROM usr_running_exercise").count(), 1);

    // One wrong answer at the start of every stage.
    const QStringList typed = {"hous", "hose", "houses"};
    int stageSeen = 0;
    // Each stage takes one wrong and two right answers, nine in all. The limit of 50 only stops a
    // run that never closes its view.
    for (int i = 0; m_view.shown && i < 50; ++i) {
        const int stage = m_run.trainer().state().Stufe;
        if (stage != stageSeen) {
            stageSeen = stage;
            // The index fits stages 1 to 3 only. Stage 4 is not reached here, because the view has
            // closed by then and the loop has ended.
            answer(typed[stage - 1]);
        } else {
            answer(QStringLiteral("="));
        }
    }
    QVERIFY(!m_view.shown);
    // Stage entered, with the wrong answers counted so far.
    const QList<QPair<int, int>> expected = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
    QCOMPARE(m_view.entered, expected);
    QCOMPARE(m_view.steps.last(), QStringLiteral("end"));
    const TrainerState& state = m_run.trainer().state();
    // Two words answered correctly in each of three stages make 6.
    QCOMPARE(state.words_correctly, 6);
    QCOMPARE(state.IntErgebnis, 3);
    QVERIFY(state.Ergebnis.isEmpty());
    QCOMPARE(m_messages.texts(), QStringList{Done});

    // The sentence whenever a word is asked, the word after each correct answer.
    QStringList sounds;
    // With the first word missed, a stage asks 101, asks 102, confirms 102, asks 101 again and
    // confirms it. The wrong answer itself plays nothing.
    for (int stage = 1; stage <= 3; ++stage)
        sounds += QStringList{"101_2", "102_2", "102_1", "101_2", "101_1"};
    QCOMPARE(m_player.opened, sounds);

    // One progress row, started once and closed with each stage's counts.
    Rows progress = m_db.query("SELECT * FROM usr_running_exercise");
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.integer("usr_login_id"), LoginId);
    QCOMPARE(progress.integer("usr_data_id"), PupilId);
    QCOMPARE(progress.integer("type_exercise_id"), ExerciseId);
    QVERIFY(progress.boolean("exercise_done"));
    QCOMPARE(progress.integer("edit_words"), 2);
    QCOMPARE(progress.integer("words_wrong"), 3);

    Rows wrong = m_db.query("SELECT * FROM usr_running_login ORDER BY 1");
    // A repeated exercise still gets its progress row, checked above, but its wrong answers are
    // not stored.
    if (doneBefore) {
        QVERIFY(wrong.isEmpty());
        return;
    }
    // Each stage begins with word 101, so all three wrong answers belong to it and differ only in
    // text and stage.
    const QStringList expectedRecords = {"hous|101|1", "hose|101|2", "houses|101|3"};
    QStringList records;
    for (; !wrong.atEnd(); wrong.next()) {
        QCOMPARE(wrong.integer("usr_login_id"), LoginId);
        QCOMPARE(wrong.integer("usr_data_id"), PupilId);
        QCOMPARE(wrong.integer("type_exercise_id"), ExerciseId);
        records << QStringLiteral("%1|%2|%3")
                       .arg(wrong.text("usr_input"))
                       .arg(wrong.integer("word_exercise_id"))
                       .arg(wrong.integer("exercise_level"));
    }
    QCOMPARE(records, expectedRecords);
}

void TestTrainerRun::listWithoutAnswerableWordEndsAtOnce_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("no words") << QStringList{};
    QTest::newRow("blank and unusable words") << QStringList{"", " ", "3 cats"};
}

void TestTrainerRun::listWithoutAnswerableWordEndsAtOnce()
{
    QFETCH(QStringList, words);
    setWords(words);
    start();
    // No word is asked, not even a blank one: the run goes straight to its end and to stage 4.
    QCOMPARE(m_view.steps, QStringList{"end"});
    QCOMPARE(m_run.trainer().state().Stufe, 4);
}

QTEST_GUILESS_MAIN(TestTrainerRun)
#include "test_trainer_run.moc"
