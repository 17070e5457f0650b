#pragma once

#include "core/Session.h"

#include <QList>
#include <QString>
#include <array>
#include <utility>

// The rules of the word trainer, without a window.
//
// A run drills every word of the list through three stages. A stage begins with
// word 1 and walks the list; a word answered correctly is mastered for the stage,
// a word answered wrongly (or invalidly) comes back after the unmastered words
// behind it. The stage ends after one correct answer per word. TrainerRun asks
// the trainer for the next step and reports every answer; it does the database
// and sound work around it and has the window show the word.

// One recorded wrong answer, written as a wrong-answer row at the end of the run.
struct WrongAnswer
{
    QString input;  // exactly as typed, untrimmed
    int wordId = 0; // the word's word_exercise_id
    int stage = 0;  // 1 to 3

    WrongAnswer() = default;
    WrongAnswer(QString typed, int word, int atStage)
        : input(std::move(typed)), wordId(word), stage(atStage)
    {
    }
};

enum class Verdict
{
    Invalid,
    Correct,
    Wrong
};

// Blank, apostrophe, hyphen, the letters A-Z and a-z, the acute accent and the
// German umlauts and sharp s.
const QString& answerCharacters();
// An answer is compared only when its length is from one below to two above the
// word's length as loaded, it holds answer characters only, and it is not blank.
bool answerValid(const QString& typed, int wordLength);
// Trimmed answer against the trimmed word; upper and lower case differ.
bool answerCorrect(const QString& typed, const QString& english);
Verdict judgeAnswer(const QString& typed, const QString& english);
// Whether some valid answer can equal the word: it is not blank and holds answer
// characters only. Other words could never be mastered.
bool answerable(const QString& english);

// The state of a run, with the field names of the trainer form.
struct TrainerState
{
    int Stufe = 0;        // 0 prepared, 1..3 running, 4 finished
    int WorteInStufe = 0; // words of the stage not yet mastered
    int LastWord = 0;     // 1-based index of the word asked; 0 at a stage's start
    bool LastWordWrong = true;
    std::array<bool, 11> BoolActiveWord{}; // entries 1..10: mastered in this stage
    int words_correctly = 0;
    int words_wrong = 0;
    bool bad_input = false; // the careful-writing message has been shown in this run
    QList<WrongAnswer> Ergebnis;
    int IntErgebnis = 0;
};

// The entry being asked, copied out of the word list.
struct CurrentWord
{
    QString Sound_ID;
    QString WordGerman;
    QString WordEnglish;
    QString LupeWord;
    QString rateLeftGerman;
    QString rateLeftEnglish;
    QString rateRightGerman;
    QString rateRightEnglish;
    int LaengeWortEnglish = 0; // length of WordEnglish as loaded, untrimmed
};

class Trainer
{
public:
    static constexpr int MaxWords = 10;
    static constexpr int LastStage = 3;

    // Starts a run over entries 1..count of the list (at most ten are used).
    void prepare(const std::array<WordEntry, 11>& list, int count);
    int wordCount() const { return m_count; }

    bool stageChangeDue() const { return m_state.WorteInStufe < 1; }
    // Enters the next stage and resets what belongs to one stage; returns the stage.
    // Words that cannot be answered count as mastered from the start.
    int enterNextStage();
    bool finished() const { return m_state.Stufe > LastStage; }
    // The next-word rule: picks LastWord and loads its entry into word().
    int chooseNextWord();

    Verdict judge(const QString& typed) const;
    // An invalid answer counts as wrong and is not recorded. Returns true when the
    // careful-writing message is due, which happens once per run.
    bool countInvalid();
    void countCorrect();
    // The correct answer has been taken in: the word is mastered for the stage.
    void masterWord();
    // A valid but wrong answer: counted and recorded with the word and the stage.
    void countWrong(const QString& typed);
    // The recorded wrong answers in order; the list is empty afterwards.
    QList<WrongAnswer> takeErgebnis();

    const TrainerState& state() const { return m_state; }
    const CurrentWord& word() const { return m_word; }

private:
    void load(int index);

    std::array<WordEntry, 11> m_list{};
    int m_count = 0;
    TrainerState m_state;
    CurrentWord m_word;
};
