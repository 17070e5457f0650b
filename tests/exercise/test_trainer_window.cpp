/*
 * Drives one trainer window through whole runs of three stages and checks what it shows, which
 * messages it gives and what it leaves in the test database. The window is made once in
 * initTestCase() and shared by the cases, so init() empties the tables and messages and puts back
 * the words before each case, and cleanup() closes what a case left open. A case calls start(),
 * then types through the answer helpers, and reads results from the trainer's state, the widgets
 * and the progress and wrong-answer rows. Sounds go through a switch, so that a case can swap in a
 * player that keeps a sound going.
 */
#include "audio/QtMp3Player.h"
#include "core/Session.h"
#include "exercise/TfrmZorvUserLettro.h"
#include "store/Database.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {

const int PupilId = 7;
const int LoginId = 11;
const int ExerciseId = 5;

// The leading space belongs to the message; fullRun() compares the text exactly.
const QString Careful = QStringLiteral(" Schreibe sorgfältig");
const QString Done = QStringLiteral("Toll, alle Übungen wurden von Dir abgearbeitet!");

// A sound that plays until it is stopped or closed; records what was opened.
class HeldPlayer : public Mp3Player
{
public:
    bool playing() const override { return m_playing; }
    void stop() override { m_playing = false; }
    void close() override { m_playing = false; }
    void setFileName(const QString& fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    // Only the bare file name is kept, because the sound folder is a temporary one whose path
    // differs from run to run.
    void open() override { opened << QFileInfo(m_fileName).fileName(); }
    void play() override
    {
        // Set before the callback, so that a callback which stops the sound is not overruled
        // afterwards.
        m_playing = true;
        if (onPlay)
            onPlay(QFileInfo(m_fileName).fileName());
    }

    QStringList opened;
    // May stay empty, as in closeBeforeTheRunStartsWritesNothing(); play() tests it before the
    // call.
    std::function<void(const QString&)> onPlay;

private:
    QString m_fileName;
    bool m_playing = false;
};

// The window keeps the player it was made with; this one plays through whichever
// player the test case chose.
class SwitchedPlayer : public Mp3Player
{
public:
    // Not owned, and null until init() points it at a player. Each forwarding method uses it
    // unchecked, so the player must live as long as the window may still make a sound.
    Mp3Player* to = nullptr;

    bool playing() const override { return to->playing(); }
    void stop() override { to->stop(); }
    void eject() override { to->eject(); }
    void close() override { to->close(); }
    void setFileName(const QString& fileName) override { to->setFileName(fileName); }
    QString fileName() const override { return to->fileName(); }
    void open() override { to->open(); }
    void play() override { to->play(); }
};

} // namespace

class TestTrainerWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullRun_data();
    void fullRun();
    void closeMidRunWritesNoWrongAnswers();
    void closeBeforeTheRunStartsWritesNothing();
    void answerDuringSentenceThenCloseWhileSoundPlays();
    void lookShowsWordUntilThirdTick();
    void badWordsNeverStall();
    void soundPictures_data();
    void soundPictures();

private:
    void setWords(const QList<WordEntry>& words);
    void start();
    // Types the answer ("=" for the word asked) and presses Enter.
    void answer(const QString& typed);
    void answerStage(const QStringList& typed);
    // Sorted by the first column, so that the row order does not depend on how the database
    // happens to return them.
    Rows progressRows() { return m_db.query("SELECT * FROM usr_running_exercise ORDER BY 1"); }
    Rows wrongRows() { return m_db.query("SELECT * FROM usr_running_login ORDER BY 1"); }
    template <typename T> T* child(const char* name)
    {
        T* w = m_window->findChild<T*>(QLatin1String(name));
        Q_ASSERT(w);
        return w;
    }
    QLineEdit* field() { return child<QLineEdit>("AtxtWord"); }
    QLabel* label(const char* name) { return child<QLabel>(name); }
    // One past the last pixel, unlike QRect::right(), which is one less. Distances measured from
    // here are therefore the full gap between two widgets.
    static int right(const QWidget* w) { return w->x() + w->width(); }
    // A reference into the trainer, so each call sees the current values, also after the window
    // has closed.
    const TrainerState& state() { return m_window->trainer().state(); }

    TestDatabase m_db{QStringLiteral("trainer")};
    RecordingMessages m_messages;
    QTemporaryDir m_sounds;
    Database m_conn;
    Session m_session;
    QtMp3Player m_player;
    SwitchedPlayer m_sound;
    // Declared last and so destroyed first, while the connection, session and player it was given
    // still exist.
    std::unique_ptr<TfrmZorvUserLettro> m_window;
};

void TestTrainerWindow::initTestCase()
{
    QVERIFY(m_sounds.isValid());
    m_conn.setParams(m_db.params());
    Session& s = m_session;
    // No sound files at all: every sound fails at once and nothing is waited for.
    s.SoundPfad = m_sounds.path() + u'/';
    s.usr_data_id = PupilId;
    s.claim = m_db.claimFor(PupilId);
    m_conn.setClaim(s.claim);
    s.usr_login_id = LoginId;
    s.intCode = ExerciseId;
    s.strCurrentUser = QStringLiteral("Anna");
    s.strCurrentUserName = QStringLiteral("Berg");
    // The window gets the switch, not a real player, so init() and the cases can change players
    // without making a new window.
    m_window = std::make_unique<TfrmZorvUserLettro>(m_conn, m_session, nullptr, &m_sound, nullptr);
}

void TestTrainerWindow::init()
{
    // The rows of the case before must go, since the cases count rows from zero.
    m_db.clear();
    m_messages.clear();
    m_sound.to = &m_player;
    // fullRun() sets this to true for one of its data rows; the cases after it expect a first
    // attempt.
    m_session.exercise_done = false;
    // In stage 2 the gap text h#use is shown as h_use and el#ph#t as el__ph__t. Baum has no gap
    // text: the run reports that in a message and shows t_ee instead.
    setWords({
        {"101", "Haus", "house", "h#use", "Das", "The", "ist groß", "."},
        {"102", "Elefant", "elephant", "el#ph#t", "Der", "The", ", bitte", ", please"},
        {"103", "Baum", "tree", "", "", "", "", ""},
        // Nothing to ask: left out of every stage.
        {"104", "", "", "", "", "", "", ""},
    });
}

void TestTrainerWindow::cleanup()
{
    // A case that fails halfway returns early and leaves the shared window open, which would spoil
    // the next case's start().
    if (m_window->isVisible())
        m_window->close();
    QTRY_VERIFY(!m_window->isVisible());
}

void TestTrainerWindow::setWords(const QList<WordEntry>& words)
{
    Session& s = m_session;
    // The count includes entries with nothing to ask. With the four words of init() it is 4, while
    // a stage asks 3.
    s.WorteGesamt = int(words.size());
    // The session's words count from 1, so words[0] goes to slot 1. Slots beyond the new count
    // keep what an earlier case put there.
    for (int i = 0; i < words.size(); ++i)
        s.STRActiveWord[i + 1] = words[i];
}

void TestTrainerWindow::start()
{
    m_window->show();
    // The run begins from the event loop after show() has returned, so typing must wait until
    // stage 1 is reached and the field takes keys. A timeout here ends only this helper, not the
    // calling case.
    QTRY_VERIFY(state().Stufe == 1 && field()->isVisible() && field()->isEnabled());
}

void TestTrainerWindow::answer(const QString& typed)
{
    const QString text =
        typed == QLatin1String("=") ? m_window->trainer().word().WordEnglish : typed;
    QTest::keyClicks(field(), text);
    QTest::keyClick(field(), Qt::Key_Return);
}

// Takes as many answers as the stage needs: one for each word asked, and one more for each wrong
// answer, because that word is asked again at the end of the stage.
void TestTrainerWindow::answerStage(const QStringList& typed)
{
    for (const QString& t : typed)
        answer(t);
}

void TestTrainerWindow::fullRun_data()
{
    QTest::addColumn<bool>("doneBefore");
    QTest::newRow("first attempt") << false;
    QTest::newRow("done before") << true;
}

void TestTrainerWindow::fullRun()
{
    QFETCH(bool, doneBefore);
    // Must be set before start(), and after init(), which resets it.
    m_session.exercise_done = doneBefore;
    start();

    QCOMPARE(label("lblName")->text(), QStringLiteral("Anna Berg"));
    Rows progress = progressRows();
    // The progress row exists as soon as the run starts, with its results still null. Later stages
    // update this same row, so the count stays 1.
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.integer("type_exercise_id"), ExerciseId);
    QVERIFY(!progress.boolean("exercise_done"));
    QVERIFY(progress.value("edit_words").isNull());

    // Stage 1, word 1 (house): the word and its fragments on their lines.
    auto* frameEnglish = label("JvImgWordEnglish");
    auto* wordEnglish = label("lblWordEnglish");
    auto* afterEnglish = label("lblRateRightEnglish");
    auto* playWord = child<QToolButton>("JImgPlayWord");
    QCOMPARE(wordEnglish->text(), QStringLiteral("house"));
    QCOMPARE(label("lblBeschreibung")->text(), QStringLiteral("Schreibe das Wort ab!"));
    QCOMPARE(frameEnglish->width(), wordEnglish->width() + 22);
    QCOMPARE(label("JvImgEingabe")->width(), 131);
    QCOMPARE(field()->width(), 126);
    // Two more than the word asked: house has 5 letters, so 7 may be typed.
    QCOMPARE(field()->maxLength(), 7);
    QCOMPARE(afterEnglish->pos(), QPoint(right(frameEnglish) + 5, 63));
    QCOMPARE(playWord->x(), right(afterEnglish) + 13);
    QCOMPARE(label("lblRateRightGerman")->pos(), QPoint(119, 96));
    QVERIFY(!child<QToolButton>("JvImgLook")->isVisible());

    // One letter short, so this counts as wrong. The run still goes on to word 2, and house comes
    // back after tree, which is why the stage takes three more answers.
    answer("hous");
    QCOMPARE(state().LastWord, 2);
    // Word 2 (elephant): commas after both words, the rest on the line below.
    auto* commaGerman = label("lblKommaGerman");
    QVERIFY(commaGerman->isVisible());
    QCOMPARE(commaGerman->pos(), QPoint(right(label("JvImgWordGerman")) + 5, 63));
    QCOMPARE(label("lblRateRightGerman")->text(), QStringLiteral("bitte"));
    QCOMPARE(label("lblRateRightGerman")->pos(), QPoint(119, 96));
    QCOMPARE(playWord->x(), right(label("lblKommaEnglish")) + 13);
    QCOMPARE(label("lblfalsch")->text(), QStringLiteral("1"));

    answerStage({"=", "=", "="});
    QCOMPARE(state().Stufe, 2);
    progress = progressRows();
    QCOMPARE(progress.count(), 1);
    QVERIFY(progress.boolean("exercise_done"));
    // The same 4 stands here after every stage: it is not a running total of the answers given.
    QCOMPARE(progress.integer("edit_words"), 4);
    QCOMPARE(progress.integer("words_wrong"), 1);
    QVERIFY(progress.dateTime("time_out").isValid());
    // Wrong answers are held back until the whole run is over; only the count is in the database
    // by now.
    QVERIFY(wrongRows().isEmpty());

    // Stage 2: gap texts; Enter on an empty field does nothing, OK counts it invalid.
    QCOMPARE(wordEnglish->text(), QStringLiteral("h_use"));
    QVERIFY(child<QToolButton>("JvImgLook")->isVisible());
    QTest::keyClick(field(), Qt::Key_Return);
    // Still the 1 from stage 1, as the count runs on across the stages.
    QCOMPARE(state().words_wrong, 1);
    QCOMPARE(state().LastWord, 1);
    QTest::mouseClick(child<QToolButton>("BtnOK"), Qt::LeftButton);
    QCOMPARE(state().words_wrong, 2);
    QCOMPARE(wordEnglish->text(), QStringLiteral("el__ph__t"));
    answer("=");
    QCOMPARE(wordEnglish->text(), QStringLiteral("t_ee"));
    // First tree, then house again, since the empty answer given with OK counted as wrong.
    answerStage({"=", "="});
    QCOMPARE(state().Stufe, 3);
    progress = progressRows();
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.integer("words_wrong"), 2);

    // Stage 3: the answer line moves up into the place of the hidden word.
    QVERIFY(!wordEnglish->isVisible() && !frameEnglish->isVisible());
    QCOMPARE(field()->y(), 114);
    QCOMPARE(label("JvImgEingabe")->y(), 112);
    QCOMPARE(playWord->y(), 115);
    // The 131 is the width of the answer frame and the 5 the gap, both as in stage 1; together x
    // is 248.
    QCOMPARE(afterEnglish->pos(), QPoint(112 + 131 + 5, 121));
    QCOMPARE(label("lblBeschreibung")->text(),
             QStringLiteral("Schreibe das Wort aus dem Gedächtnis."));
    // The apostrophe shows that typed text reaches the database unchanged, even with a character
    // that has a meaning in SQL.
    answerStage({"hou'se", "=", "=", "="});

    QVERIFY(!m_window->isVisible());
    progress = progressRows();
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.integer("edit_words"), 4);
    // One wrong answer from each stage: hous, the empty one and hou'se.
    QCOMPARE(progress.integer("words_wrong"), 3);
    QCOMPARE(m_messages.texts(),
             QStringList({Careful, "Lettro, Lupenstellung Lettro von : tree fehlt", Done}));

    Rows wrong = wrongRows();
    if (doneBefore) {
        // An exercise done before still updates its progress row, but records no single wrong
        // answers.
        QVERIFY(wrong.isEmpty());
        return;
    }
    // Two rows for three wrong answers: the empty one of stage 2 is counted but gets no row.
    QCOMPARE(wrong.count(), 2);
    const QStringList expected = {"hous|101|1", "hou'se|101|3"};
    QStringList seen;
    for (; !wrong.atEnd(); wrong.next()) {
        QCOMPARE(wrong.integer("usr_login_id"), LoginId);
        QCOMPARE(wrong.integer("usr_data_id"), PupilId);
        QCOMPARE(wrong.integer("type_exercise_id"), ExerciseId);
        seen << QStringLiteral("%1|%2|%3")
                    .arg(wrong.text("usr_input"))
                    .arg(wrong.integer("word_exercise_id"))
                    .arg(wrong.integer("exercise_level"));
    }
    QCOMPARE(seen, expected);
}

void TestTrainerWindow::closeMidRunWritesNoWrongAnswers()
{
    start();
    answerStage({"=", "=", "="});
    // One wrong and one right answer leave stage 2 unfinished, so the close falls in the middle of
    // it.
    answerStage({"hose", "="});
    QCOMPARE(state().Stufe, 2);
    // Escape does not end the exercise.
    QTest::keyClick(field(), Qt::Key_Escape);
    QVERIFY(m_window->isVisible());
    m_window->close();
    QVERIFY(!m_window->isVisible());
    QVERIFY(wrongRows().isEmpty());
    Rows progress = progressRows();
    QCOMPARE(progress.count(), 1);
    QVERIFY(progress.boolean("exercise_done"));
    // The row holds the count from the end of stage 1, when nothing was wrong. The mistake in
    // stage 2 is known only to the trainer's state, checked next, because its stage never ended.
    QCOMPARE(progress.integer("words_wrong"), 0);
    QCOMPARE(state().words_wrong, 1);

    // The next run starts afresh and, without wrong answers, writes none.
    start();
    QCOMPARE(state().LastWord, 1);
    QCOMPARE(label("lblfalsch")->text(), QStringLiteral("0"));
    for (int stage = 1; stage <= 3; ++stage)
        answerStage({"=", "=", "="});
    QVERIFY(!m_window->isVisible());
    // Each run has its own row; the one broken off earlier stays.
    QCOMPARE(progressRows().count(), 2);
    QVERIFY(wrongRows().isEmpty());
}

void TestTrainerWindow::closeBeforeTheRunStartsWritesNothing()
{
    HeldPlayer held;
    m_sound.to = &held;
    // Closed before the first activation could start the run: what is still queued
    // runs while the window closes, and must neither record nor play anything.
    m_window->show();
    // No event loop runs between show() and close(), so the start of the run cannot slip in
    // between.
    m_window->close();
    QVERIFY(!m_window->isVisible());
    // Gives events still queued the time to do harm before the checks look for it.
    QTest::qWait(50);
    QVERIFY(progressRows().isEmpty());
    QVERIFY(held.opened.isEmpty());
    // Stage 0 means that no run has begun; start() waits for 1.
    QCOMPARE(state().Stufe, 0);

    // The next showing starts its run as usual.
    m_sound.to = &m_player;
    start();
    QCOMPARE(progressRows().count(), 1);
}

void TestTrainerWindow::answerDuringSentenceThenCloseWhileSoundPlays()
{
    HeldPlayer held;
    m_sound.to = &held;
    // Stays -1 if the word sound is never played, so the later comparison with 1 also proves that
    // the callback ran.
    int correctBeforeClose = -1;
    // Both run nested inside the waits for the sounds: the answer while the sentence
    // plays, the close while the word plays.
    held.onPlay = [&](const QString& file) {
        if (file == QLatin1String("101_2.mp3")) {
            // Queued rather than called directly, so that play() returns first and the answer
            // arrives in the event loop that waits for the sound to end. The close below is queued
            // for the same reason.
            QTimer::singleShot(0, this, [&] { answer("="); });
        } else if (file == QLatin1String("101_1.mp3")) {
            QTimer::singleShot(0, this, [&] {
                correctBeforeClose = state().words_correctly;
                m_window->close();
            });
        }
    };
    m_window->show();
    // The callbacks end this run by themselves, so the wait is for the window to vanish and not,
    // as in start(), for a field ready for input.
    QTRY_VERIFY(!m_window->isVisible());

    // The sentence comes first as the run opens; the right answer then brings the word sound.
    QCOMPARE(held.opened, QStringList({"101_2.mp3", "101_1.mp3"}));
    // The answer was already counted as right when the close came, although the run had not moved
    // on to the next word.
    QCOMPARE(correctBeforeClose, 1);
    // The close came before the word was taken in: still word 1 of stage 1.
    QCOMPARE(state().Stufe, 1);
    // Three of the four loaded entries, as the empty one is not asked.
    QCOMPARE(state().WorteInStufe, 3);
    Rows progress = progressRows();
    QCOMPARE(progress.count(), 1);
    QVERIFY(!progress.boolean("exercise_done"));
    QVERIFY(wrongRows().isEmpty());
}

void TestTrainerWindow::lookShowsWordUntilThirdTick()
{
    start();
    answerStage({"=", "=", "="});
    QTest::keyClicks(field(), "hou");
    auto* box = child<QGroupBox>("AdvgbShowWord");
    // What is on screen at each tick of the second counter while the click waits;
    // counted in ticks, not in wall-clock time, which a busy machine stretches.
    QTimer* secTimer = nullptr;
    // The counter has no name to look up, so it is found as the running timer with an interval of
    // one second.
    for (QTimer* t : m_window->findChildren<QTimer*>()) {
        if (t->isActive() && t->interval() == 1000)
            secTimer = t;
    }
    QVERIFY(secTimer);
    QList<bool> shownAtTick;
    const auto tick = connect(secTimer, &QTimer::timeout, this, [&] {
        shownAtTick << (box->isVisible() && !field()->isVisible() &&
                        child<QLabel>("lblShowWord")->text() == QLatin1String("house"));
    });
    // The click returns only when the look is over, so all the ticks are in the list by the next
    // check.
    QTest::mouseClick(child<QToolButton>("JvImgLook"), Qt::LeftButton);
    // The lambda refers to local variables, while the timer lives on with the window.
    disconnect(tick);
    QCOMPARE(shownAtTick, QList<bool>({true, true, true}));
    QVERIFY(!box->isVisible() && field()->isVisible());
    // Looking is neither counted nor recorded, and the typed text stays.
    QCOMPARE(field()->text(), QStringLiteral("hou"));
    QCOMPARE(state().words_wrong, 0);
}

void TestTrainerWindow::badWordsNeverStall()
{
    const QString longWord = QStringLiteral("supercalifragilisticexpialidocious");
    // Ten characters repeated 60 times, 600 in all, to put texts far longer than the labels expect
    // into each text field around the word.
    const QString longText = QString(QStringLiteral("sehr lang ")).repeated(60);
    setWords({
        {"201", "", longWord, QString(), longText, longText, longText, longText},
        {"202", QString(), "cat", QString(), QString(), QString(), ",", "?"},
        {"203", "Hund", "dog", "#####", "", "", "", ""},
        {"204", "Punkt", "Mr.", "M#.", "", "", "", ""},
    });
    start();
    // 34 letters and the same two to spare, so 36: the limit follows the word, however long.
    QCOMPARE(field()->maxLength(), int(longWord.size()) + 2);
    // Three answers end each stage although four entries are loaded, and edit_words still comes to
    // 4.
    for (int stage = 1; stage <= 3; ++stage)
        answerStage({"=", "=", "="});
    QVERIFY(!m_window->isVisible());
    QCOMPARE(progressRows().integer("edit_words"), 4);
    // Only the two entries with a null gap text are reported, each once in the whole run. Those
    // with a gap text bring no message, not even the one made of gaps alone.
    QCOMPARE(m_messages.texts(),
             QStringList({"Lettro, Lupenstellung Lettro von : " + longWord + " fehlt",
                          "Lettro, Lupenstellung Lettro von : cat fehlt", Done}));
}

void TestTrainerWindow::soundPictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("readOnlyWhilePlaying");
    QTest::newRow("word") << "JImgPlayWord"
                          << "Wort hören"
                          << "101_1.mp3" << true;
    QTest::newRow("sentence") << "JImgPlayRate"
                              << "Satz anhören"
                              << "101_2.mp3" << false;
}

// A click on a sound picture plays that sound of the word asked; only the word sound
// makes the answer field read-only, and only while it plays.
void TestTrainerWindow::soundPictures()
{
    QFETCH(QString, picture);
    QFETCH(QString, hint);
    QFETCH(QString, file);
    QFETCH(bool, readOnlyWhilePlaying);
    HeldPlayer held;
    QList<bool> readOnly;
    // Every sound ends just after it starts; meanwhile the answer field is looked at.
    held.onPlay = [&](const QString&) {
        readOnly << field()->isReadOnly();
        QTimer::singleShot(0, this, [&] { held.stop(); });
    };
    m_sound.to = &held;
    // Runs on every way out, also when a check fails. The window closes and the switch goes back
    // while the local player still exists, as the guard is declared after it and so destroyed
    // before it.
    const auto closeFirst = qScopeGuard([&] {
        m_window->close();
        m_sound.to = &m_player;
    });
    start();
    // Starting the run plays the sentence by itself, which must not count as a result of the
    // click.
    held.opened.clear();
    readOnly.clear();

    // Kept in a variable because constData() points into it and is used on the next line.
    const QByteArray name = picture.toLatin1();
    auto* button = child<QToolButton>(name.constData());
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QTest::keyClicks(field(), "ho");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(held.opened, QStringList{file});
    QCOMPARE(readOnly, QList<bool>{readOnlyWhilePlaying});
    // The click returns after the sound has ended, so the field must take input again by now.
    QVERIFY(!field()->isReadOnly());
    QCOMPARE(field()->text(), QStringLiteral("ho"));
}

// The widgets need a QApplication, which this macro makes before it runs the cases.
QTEST_MAIN(TestTrainerWindow)
#include "test_trainer_window.moc"
