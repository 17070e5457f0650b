#pragma once

#include "audio/SoundSupply.h"
#include "exercise/PracticeRecords.h"
#include "exercise/libZorvUser.h"
#include "trainer/Trainer.h"

#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <memory>

class Database;
class Mp3Player;
class PracticeRecords;
struct Session;

// What a run asks of the trainer window. The window draws; it decides nothing.
class TrainerView
{
public:
    enum class Panel
    {
        Translate,
        German
    };

    virtual ~TrainerView() = default;

    // The window is up; a run ends when it closes.
    virtual bool isShown() const = 0;
    virtual void repaintPanel(Panel panel) = 0;
    // Both panels shown, the answer field enabled, the English fragments hidden.
    virtual void beginStep() = 0;
    virtual void showLook(bool shown) = 0;
    // Stage 3: the English word line goes and the lines below move up.
    virtual void shiftForStage3() = 0;
    virtual void showStage(int stage) = 0;
    virtual void showWordsBar(int wordsLeft) = 0;
    virtual void showWordsLeft(int wordsLeft) = 0;
    virtual void showCorrect(int count) = 0;
    virtual void showWrong(int count) = 0;
    // The word with its translation, fragments and an answer field sized to it.
    virtual void presentWord(const CurrentWord& word) = 0;
    virtual void showGapText(const QString& text) = 0;
    virtual void clearEnglishWord() = 0;
    virtual void showTask(const QString& task) = 0;
    virtual void enableAnswer(bool enabled) = 0;
    virtual void setAnswerReadOnly(bool readOnly) = 0;
    // Empties the answer field; what was typed for it and still waits behind a held
    // action is dropped with it.
    virtual void clearAnswer() = 0;
    virtual void focusAnswer() = 0;
    // The looked-at word in place of the answer controls, or back again.
    virtual void showLookedWord(bool shown) = 0;
    // The run is over: the window takes no more input and closes.
    virtual void UebungFertig() = 0;
};

// One run of the word trainer: the three stages, the next word, the progress records,
// the wrong answers at the end and the sounds, driving a TrainerView.
//
// The session gives the word list, the exercise and the sound folder, and keeps the
// running attempt's key. The records go through the outbox records, or straight to
// conn when it is null; conn also takes the log row of a missing sound. Without a
// player nothing plays. Sounds that the sound folder lacks come from this account's
// sound cache or the database: they are looked for while the run starts, before the
// first word is asked.
//
// Every wait lets messages run, so input and a close can arrive nested inside a step.
// A run is alive until its window closes or the next showing begins a new one; after
// every wait the step goes on only while its run is alive.
class TrainerRun
{
public:
    TrainerRun(Database& conn, Session& session, PracticeRecords* records, Mp3Player* player,
               TrainerView& view);

    // A new run over the session's word list; nothing is asked yet.
    void begin();
    // The first step: the progress row, then the first word.
    void start();
    // Changes the stage when one is due, then asks the next word (Lettrofix).
    void step();
    // The pupil's answer as typed (BtnOKClick without the field's own checks).
    void submit(const QString& typed);
    // Shows the word in place of the answer until the third tick (JvImgLookClick).
    void look();
    void playWordSound();
    void playSentenceSound();
    // The second counter's tick (secTimerTimer).
    void tick() { ++WorkTimer; }
    // The window closes: whatever runs or waits in this run stops, and what the
    // closing lets run meanwhile starts nothing.
    void close();
    bool closing() const { return m_closing; }

    const Trainer& trainer() const { return m_trainer; }
    const SoundSupply& sounds() const { return m_sounds; }

private:
    bool alive(int run) const { return run == m_run && !m_closing && m_view.isShown(); }
    // Processes messages once; false when the run ended meanwhile.
    bool pump(int run);
    // Waits, processing messages and input, until done holds or the deadline passes;
    // false when the run ended meanwhile.
    bool waitFor(int run, const QDeadlineTimer& deadline, const std::function<bool()>& done);
    // Plays SoundFile and waits while it plays; false when the run ended meanwhile.
    bool playAndWait(int run);
    bool playing() const;
    void endRun();
    // Starts the look for the run's sounds that the sound folder lacks.
    void supplySounds();

    Session& m_session;
    Database& m_conn;
    // The run's own records when it was given none: they go straight to conn.
    std::unique_ptr<PracticeRecords> m_ownRecords;
    RecordRoute m_recorder;
    Mp3Player* m_player;
    SoundSupply m_sounds;
    bool m_cacheRefusalLogged = false;
    TrainerView& m_view;
    Trainer m_trainer;
    QString SoundFile;
    int WorkTimer = 0;
    int m_run = 0;
    bool m_closing = false;
    // A word is presented and its answer not yet taken.
    bool m_asking = false;
};
