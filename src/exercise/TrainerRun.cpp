#include "exercise/TrainerRun.h"

#include "audio/Mp3Player.h"
#include "audio/SoundCache.h"
#include "common/MessageService.h"
#include "common/libZorv.h"
#include "core/Session.h"
#include "core/Wait.h"
#include "exercise/libZorvUser.h"
#include "store/Database.h"
#include "trainer/GapText.h"

namespace {

const QString CopyTask = QStringLiteral("Schreibe das Wort ab!");
const QString GapTask = QStringLiteral("Schreibe das ganze Wort. Fülle die Lücke.");
const QString MemoryTask = QStringLiteral("Schreibe das Wort aus dem Gedächtnis.");
const QString CarefulMessage = QStringLiteral(" Schreibe sorgfältig");
const QString DoneMessage = QStringLiteral("Toll, alle Übungen wurden von Dir abgearbeitet!");

// No sound of an exercise plays this long, and the sounds the folder lacks come within
// it (their fetch has a deadline of its own): the run goes on after it regardless.
constexpr int LongestSoundMs = 120000;

// A wait for the second counter to reach seconds, with room for a late tick.
QDeadlineTimer secondsFromNow(int seconds)
{
    return QDeadlineTimer(qint64(qMax(0, seconds) + 2) * 1000);
}

} // namespace

TrainerRun::TrainerRun(Database& conn, Session& session, PracticeRecords* records,
                       Mp3Player* player, TrainerView& view)
    : m_session(session), m_conn(conn),
      m_ownRecords(records ? nullptr : std::make_unique<PracticeRecords>(conn, nullptr)),
      m_recorder{session, conn, records ? records : m_ownRecords.get()}, m_player(player),
      m_view(view)
{
}

void TrainerRun::begin()
{
    const Session& s = m_session;
    ++m_run;
    m_trainer.prepare(s.STRActiveWord, s.WorteGesamt);
    WorkTimer = 0;
    m_asking = false;
}

void TrainerRun::start()
{
    const int run = m_run;
    m_view.repaintPanel(TrainerView::Panel::Translate);
    if (!pump(run))
        return;
    m_view.repaintPanel(TrainerView::Panel::German);
    if (!pump(run))
        return;
    // The sounds come on a connection of their own while the progress row is written.
    supplySounds();
    QorWorkStart(m_recorder, m_session.intCode);
    if (!waitFor(run, QDeadlineTimer(LongestSoundMs),
                 [this] { return !playing() && m_sounds.ready(); }))
        return;
    step();
}

void TrainerRun::supplySounds()
{
    QStringList names;
    const int count = qMin(m_session.WorteGesamt, Trainer::MaxWords);
    for (int i = 1; i <= count; ++i) {
        const QString& id = m_session.STRActiveWord[i][0];
        names << id + QStringLiteral("_1") << id + QStringLiteral("_2");
    }
    QString problem;
    const QString cache = SoundCache::defaultFolder(problem);
    if (cache.isEmpty() && !m_cacheRefusalLogged) {
        // Fetched sounds then play from memory; one row tells the administrator why.
        m_cacheRefusalLogged = true;
        SaveQORErrors(m_conn, QStringLiteral("Klangspeicher abgelehnt: ") + problem, 101, 1, false);
    }
    m_sounds.prepare(m_conn.params(), m_session.SoundPfad, names, cache);
}

void TrainerRun::step()
{
    const int run = m_run;
    m_asking = false;
    m_view.beginStep();
    if (!pump(run))
        return;

    // With words in the list one stage change at a time; a list without a word
    // that can be answered runs through to the end at once.
    while (m_trainer.stageChangeDue() && !m_trainer.finished()) {
        const int stage = m_trainer.enterNextStage();
        m_view.showLook(stage > 1);
        if (stage > 1)
            QorWorkEnd(m_recorder, m_trainer.wordCount(), m_trainer.state().words_wrong);
        if (stage == 3)
            m_view.shiftForStage3();
    }
    if (m_trainer.finished()) {
        endRun();
        return;
    }

    const TrainerState& st = m_trainer.state();
    m_view.showStage(st.Stufe);
    if (!pump(run))
        return;
    m_view.showWordsBar(st.WorteInStufe);
    if (!pump(run))
        return;
    m_view.showWordsLeft(st.WorteInStufe);
    m_view.showCorrect(st.words_correctly);
    m_view.showWrong(st.words_wrong);

    m_trainer.chooseNextWord();
    const CurrentWord& w = m_trainer.word();
    // The new word's field starts empty: keys typed while this step waited (a stage
    // end's record on a slow server) belong to the word before.
    m_view.clearAnswer();
    m_view.presentWord(w);
    m_asking = true;
    m_view.showTask(CopyTask);

    if (st.Stufe == 2) {
        const GapText gap = gapText(w.LupeWord, w.WordEnglish);
        // The frame keeps the width of the whole word.
        m_view.showGapText(gap.text);
        if (gap.patternMissing)
            showMessage(gapPatternMissingMessage(w.WordEnglish));
        if (!alive(run))
            return;
        m_view.enableAnswer(true);
        m_view.showTask(GapTask);
    } else if (st.Stufe == 3) {
        WorkTimer = 0;
        m_view.enableAnswer(false);
        if (!waitFor(run, secondsFromNow(m_session.word_visible_time),
                     [this] { return WorkTimer >= m_session.word_visible_time; }))
            return;
        m_view.clearEnglishWord();
        m_view.enableAnswer(true);
        m_view.showTask(MemoryTask);
    }

    SoundFile = w.Sound_ID + QStringLiteral("_2");
    if (!playAndWait(run))
        return;
    m_view.focusAnswer();
}

void TrainerRun::endRun()
{
    const int run = m_run;
    m_view.showWordsBar(0);
    m_view.showWordsLeft(0);
    if (!pump(run))
        return;

    const Session& s = m_session;
    const QList<WrongAnswer> answers = m_trainer.takeErgebnis();
    if (!s.exercise_done)
        QorWorkResults(m_recorder, s.intCode, answers);

    showMessage(DoneMessage);
    processMessages();
    m_view.UebungFertig();
}

void TrainerRun::submit(const QString& typed)
{
    // An answer counts only while a word is asked: not before the first word, not
    // between an answer and the next word (an Enter held while a stage end's record
    // waited), and not while the window closes.
    const int run = m_run;
    if (!alive(run) || !m_asking || m_trainer.state().Stufe < 1 || m_trainer.finished())
        return;
    m_asking = false;

    switch (m_trainer.judge(typed)) {
    case Verdict::Invalid:
        if (m_trainer.countInvalid())
            showMessage(CarefulMessage);
        if (!alive(run))
            return;
        m_view.showWrong(m_trainer.state().words_wrong);
        m_view.clearAnswer();
        step();
        return;
    case Verdict::Correct:
        m_view.enableAnswer(false);
        m_trainer.countCorrect();
        m_view.showCorrect(m_trainer.state().words_correctly);
        SoundFile = m_trainer.word().Sound_ID + QStringLiteral("_1");
        if (!playAndWait(run))
            return;
        m_view.clearAnswer();
        m_trainer.masterWord();
        step();
        return;
    case Verdict::Wrong:
        m_view.enableAnswer(false);
        m_trainer.countWrong(typed);
        m_view.showWrong(m_trainer.state().words_wrong);
        m_view.clearAnswer();
        step();
        return;
    }
}

void TrainerRun::look()
{
    const int run = m_run;
    m_view.showLookedWord(true);
    WorkTimer = 0;
    if (!waitFor(run, secondsFromNow(3), [this] { return WorkTimer >= 3; }))
        return;
    m_view.showLookedWord(false);
}

void TrainerRun::playWordSound()
{
    const int run = m_run;
    m_view.setAnswerReadOnly(true);
    SoundFile = m_trainer.word().Sound_ID + QStringLiteral("_1");
    playAndWait(run);
    m_view.setAnswerReadOnly(false);
}

void TrainerRun::playSentenceSound()
{
    SoundFile = m_trainer.word().Sound_ID + QStringLiteral("_2");
    playAndWait(m_run);
}

void TrainerRun::close()
{
    // Handlers still waiting inside this run stop at their next check, and those that
    // run inside the processing below (a queued first activation, a queued answer)
    // neither start the run nor record or play anything.
    m_closing = true;
    ++m_run;
    if (m_player)
        m_player->close();
    processMessages();
    m_closing = false;
}

bool TrainerRun::pump(int run)
{
    processMessages();
    return alive(run);
}

bool TrainerRun::waitFor(int run, const QDeadlineTimer& deadline, const std::function<bool()>& done)
{
    // The window's own buttons may run nested: each of them checks whether its step
    // is due.
    waitUntil(deadline, WaitPolicy::PaintingAndInput, [&] { return done() || !alive(run); });
    return alive(run);
}

bool TrainerRun::playing() const
{
    return m_player && m_player->playing();
}

bool TrainerRun::playAndWait(int run)
{
    if (m_player && alive(run))
        PlayMP3(m_player, m_session.SoundPfad, m_conn, SoundFile, &m_sounds);
    return waitFor(run, QDeadlineTimer(LongestSoundMs), [this] { return !playing(); });
}
