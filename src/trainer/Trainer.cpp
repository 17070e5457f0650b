/*
 * Judges typed answers and keeps the counts and the word order of a run. After prepare,
 * enterNextStage opens a stage and chooseNextWord loads a word; judge only gives a verdict and
 * changes nothing, so the caller reports the outcome through countInvalid, countWrong, or
 * countCorrect and masterWord. These set LastWordWrong, which the next chooseNextWord reads.
 */
#include "trainer/Trainer.h"

#include "core/Text.h"

#include <algorithm>

const QString& answerCharacters()
{
    static const QString chars = [] {
        QString s = QStringLiteral(" '-");
        for (char c = 'A'; c <= 'Z'; ++c)
            s += QLatin1Char(c);
        for (char c = 'a'; c <= 'z'; ++c)
            s += QLatin1Char(c);
        for (const char16_t c : {u'\u00B4', u'\u00C4', u'\u00D6', u'\u00DC', u'\u00DF', u'\u00E4',
                                 u'\u00F6', u'\u00FC'})
            s += QChar(c);
        return s;
    }();
    return chars;
}

bool answerValid(const QString& typed, int wordLength)
{
    // One character short up to two characters long: the pupil may drop a letter
    // or add a couple of blanks; anything further off is careless, not wrong.
    const qsizetype m = typed.size();
    // For a word of 5 letters, 4 to 7 characters pass. For a word of one letter the length test
    // alone would let an empty answer through; the last test refuses it.
    return m > wordLength - 2 && m <= wordLength + 2 && ContainsOnly(typed, answerCharacters()) &&
           !trimControls(typed).isEmpty();
}

bool answerCorrect(const QString& typed, const QString& english)
{
    return trimControls(typed) == trimControls(english);
}

Verdict judgeAnswer(const QString& typed, const QString& english)
{
    if (!answerValid(typed, int(english.size())))
        return Verdict::Invalid;
    return answerCorrect(typed, english) ? Verdict::Correct : Verdict::Wrong;
}

bool answerable(const QString& english)
{
    const QString word = trimControls(english);
    return !word.isEmpty() && ContainsOnly(word, answerCharacters());
}

void Trainer::prepare(const std::array<WordEntry, 11>& list, int count)
{
    m_list = list;
    // Keeps every index within entries 1 to 10 of the arrays of eleven.
    m_count = std::clamp(count, 0, MaxWords);
    m_state = TrainerState{};
    m_word = CurrentWord{};
}

int Trainer::enterNextStage()
{
    TrainerState& s = m_state;
    ++s.Stufe;
    s.WorteInStufe = 0;
    // With LastWordWrong set, the stage's first chooseNextWord marks no entry as mastered, and
    // LastWord 0 makes its search begin at word 1.
    s.LastWordWrong = true;
    s.LastWord = 0;
    s.BoolActiveWord.fill(false);
    for (int i = 1; i <= m_count; ++i) {
        if (answerable(m_list[i][2]))
            ++s.WorteInStufe;
        else
            s.BoolActiveWord[i] = true;
    }
    return s.Stufe;
}

int Trainer::chooseNextWord()
{
    TrainerState& s = m_state;
    // masterWord only clears the flag; the word is marked here, so masterWord has to come before
    // the next choice.
    if (!s.LastWordWrong)
        s.BoolActiveWord[s.LastWord] = true;
    int next = 0;
    // Looks behind the last word first, then from the start: after word 4 of 5 an open word 5
    // comes next, and only then an open word 1. The second loop can also return the same word
    // again.
    for (int i = s.LastWord + 1; i <= m_count && next == 0; ++i) {
        if (!s.BoolActiveWord[i])
            next = i;
    }
    for (int i = 1; i <= m_count && next == 0; ++i) {
        if (!s.BoolActiveWord[i])
            next = i;
    }
    // With no open word left, LastWord stays and its entry is loaded once more.
    if (next != 0)
        s.LastWord = next;
    load(s.LastWord);
    return s.LastWord;
}

void Trainer::load(int index)
{
    const WordEntry& e = m_list[index];
    m_word.Sound_ID = e[0];
    m_word.WordGerman = e[1];
    m_word.WordEnglish = e[2];
    m_word.LupeWord = e[3];
    m_word.rateLeftGerman = e[4];
    m_word.rateLeftEnglish = e[5];
    m_word.rateRightGerman = e[6];
    m_word.rateRightEnglish = e[7];
    m_word.LaengeWortEnglish = int(e[2].size());
}

Verdict Trainer::judge(const QString& typed) const
{
    return judgeAnswer(typed, m_word.WordEnglish);
}

bool Trainer::countInvalid()
{
    const bool showMessage = !m_state.bad_input;
    m_state.bad_input = true;
    ++m_state.words_wrong;
    m_state.LastWordWrong = true;
    return showMessage;
}

void Trainer::countCorrect()
{
    ++m_state.words_correctly;
}

void Trainer::masterWord()
{
    --m_state.WorteInStufe;
    m_state.LastWordWrong = false;
}

void Trainer::countWrong(const QString& typed)
{
    ++m_state.words_wrong;
    ++m_state.IntErgebnis;
    m_state.Ergebnis.append({typed, m_word.Sound_ID.toInt(), m_state.Stufe});
    m_state.LastWordWrong = true;
}

QList<WrongAnswer> Trainer::takeErgebnis()
{
    QList<WrongAnswer> taken;
    // The swap empties the list but leaves the count in IntErgebnis as it is.
    taken.swap(m_state.Ergebnis);
    return taken;
}
