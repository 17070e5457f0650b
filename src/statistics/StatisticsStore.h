#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <optional>

class Database;

// What one practice day shows: the words worked on and the wrong answers per stage.
struct DayValues
{
    int wordCount = 0;                // edit_words summed over the day's done progress rows
    std::array<int, 3> stageCounts{}; // wrong answers of stages 1, 2, 3
};

// One line of a stage's word list: what the pupil typed and the word that was asked.
struct WrongWord
{
    QString input;   // usr_input as typed
    QString english; // word_english, empty when the word no longer exists

    bool operator==(const WrongWord&) const = default;
};

// Reads the progress rows (usr_running_exercise) and wrong-answer rows
// (usr_running_login) for the statistics window. Read-only; every query is bound to
// one pupil and served by the indexes in db/schema.sql.
class StatisticsStore
{
public:
    explicit StatisticsStore(Database& db) : m_db(db) {}

    // The day's word count and the wrong answers per stage. A wrong answer belongs to
    // the day when its login has a done progress row of that day; it is counted once.
    DayValues dayValues(int userId, QDate day);

    // The nearest practice day before the given day, if any. A practice day has a done
    // progress row with edit_words above 0.
    std::optional<QDate> previousPracticeDay(int userId, QDate day);
    // The most recent practice day after the given day, if any (not the next one).
    std::optional<QDate> latestPracticeDayAfter(int userId, QDate day);

    // Per stage (index 0 to 2 for stages 1 to 3): the distinct pairs of wrong input and
    // word whose login has a progress row dated within first..last, done or not, with
    // the English word.
    std::array<QList<WrongWord>, 3> wrongWords(int userId, QDate first, QDate last);

private:
    // The latest practice day that meets dayCondition (a fixed comparison of date_in).
    std::optional<QDate> practiceDay(const QString& dayCondition, int userId, QDate day);

    Database& m_db;
};
