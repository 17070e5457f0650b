#include "statistics/StatisticsStore.h"

#include "store/Database.h"

namespace {

// Logins of the pupil that have a done progress row on the given day
// (index usr_running_exercise_user_day_idx).
const QString DoneLoginsOfDay =
    QStringLiteral("SELECT p.usr_login_id FROM usr_running_exercise p "
                   "WHERE p.usr_data_id = ? AND p.exercise_done AND p.date_in = ?");

} // namespace

DayValues StatisticsStore::dayValues(int userId, QDate day)
{
    DayValues values;

    Rows words =
        m_db.exec(QStringLiteral("SELECT COALESCE(SUM(edit_words), 0) AS word_count "
                                 "FROM usr_running_exercise "
                                 "WHERE usr_data_id = ? AND exercise_done AND date_in = ?"),
                  {userId, day});
    values.wordCount = words.integer(QStringLiteral("word_count"));

    // IN rather than a join: a login with two done exercises that day must not count
    // its wrong answers twice. Only the pupil's own wrong-answer rows count
    // (index usr_running_login_user_login_idx).
    Rows stages =
        m_db.exec(QStringLiteral("SELECT l.exercise_level, COUNT(*) AS wrong "
                                 "FROM usr_running_login l "
                                 "WHERE l.usr_data_id = ? AND l.exercise_level BETWEEN 1 AND 3 "
                                 "AND l.usr_login_id IN (") +
                      DoneLoginsOfDay + QStringLiteral(") GROUP BY l.exercise_level"),
                  {userId, userId, day});
    for (; !stages.atEnd(); stages.next())
        values.stageCounts[stages.integer(QStringLiteral("exercise_level")) - 1] =
            stages.integer(QStringLiteral("wrong"));
    return values;
}

// Both directions order by date_in descending: backwards that is the nearest earlier
// day, forwards the latest one. The conditions match the partial index
// usr_running_exercise_practice_day_idx.
std::optional<QDate> StatisticsStore::previousPracticeDay(int userId, QDate day)
{
    return practiceDay(QStringLiteral("date_in < ?"), userId, day);
}

std::optional<QDate> StatisticsStore::latestPracticeDayAfter(int userId, QDate day)
{
    return practiceDay(QStringLiteral("date_in > ?"), userId, day);
}

std::optional<QDate> StatisticsStore::practiceDay(const QString& dayCondition, int userId, QDate day)
{
    Rows rows =
        m_db.exec(QStringLiteral("SELECT date_in FROM usr_running_exercise "
                                 "WHERE usr_data_id = ? AND exercise_done AND edit_words > 0 "
                                 "AND ") +
                      dayCondition + QStringLiteral(" ORDER BY date_in DESC LIMIT 1"),
                  {userId, day});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.date(QStringLiteral("date_in"));
}

QList<WrongWord> StatisticsStore::wrongWords(int userId, int stage, QDate first, QDate last)
{
    // Distinct pairs first, the word joined afterwards: one line per input and word.
    Rows rows = m_db.exec(
        QStringLiteral(
            "SELECT pairs.usr_input, w.word_english "
            "FROM (SELECT DISTINCT l.usr_input, l.word_exercise_id "
            "      FROM usr_running_login l "
            "      WHERE l.usr_data_id = ? AND l.exercise_level = ? "
            "      AND l.usr_login_id IN (SELECT p.usr_login_id FROM usr_running_exercise p "
            "          WHERE p.usr_data_id = ? AND p.date_in >= ? AND p.date_in <= ?)) pairs "
            "LEFT JOIN word_exercise w ON w.word_exercise_id = pairs.word_exercise_id "
            "ORDER BY pairs.usr_input, pairs.word_exercise_id"),
        {userId, stage, userId, first, last});
    QList<WrongWord> words;
    words.reserve(rows.count());
    for (; !rows.atEnd(); rows.next())
        words.append(
            {rows.text(QStringLiteral("usr_input")), rows.text(QStringLiteral("word_english"))});
    return words;
}
