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
    // One statement: the day's words, and the wrong answers of the logins that have a
    // done progress row that day. IN rather than a join: a login with two done
    // exercises that day must not count its wrong answers twice. Only the pupil's own
    // wrong-answer rows count. Both parts read only indexes
    // (usr_running_exercise_user_day_cover_idx, usr_running_login_user_login_level_idx).
    const Rows row = m_db.execRepeatable(
        QStringLiteral("SELECT (SELECT COALESCE(SUM(p.edit_words), 0) FROM usr_running_exercise p "
                       "        WHERE p.usr_data_id = ? AND p.exercise_done AND p.date_in = ?) "
                       "       AS word_count, "
                       "       COUNT(*) FILTER (WHERE l.exercise_level = 1) AS stage1, "
                       "       COUNT(*) FILTER (WHERE l.exercise_level = 2) AS stage2, "
                       "       COUNT(*) FILTER (WHERE l.exercise_level = 3) AS stage3 "
                       "FROM usr_running_login l "
                       "WHERE l.usr_data_id = ? AND l.usr_login_id IN (") +
            DoneLoginsOfDay + u')',
        {userId, day, userId, userId, day});
    DayValues values;
    values.wordCount = row.integer(QStringLiteral("word_count"));
    values.stageCounts = {row.integer(QStringLiteral("stage1")),
                          row.integer(QStringLiteral("stage2")),
                          row.integer(QStringLiteral("stage3"))};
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

std::optional<QDate> StatisticsStore::practiceDay(const QString& dayCondition, int userId,
                                                  QDate day)
{
    Rows rows = m_db.execRepeatable(
        QStringLiteral("SELECT date_in FROM usr_running_exercise "
                       "WHERE usr_data_id = ? AND exercise_done AND edit_words > 0 "
                       "AND ") +
            dayCondition + QStringLiteral(" ORDER BY date_in DESC LIMIT 1"),
        {userId, day});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.date(QStringLiteral("date_in"));
}

std::array<QList<WrongWord>, 3> StatisticsStore::wrongWords(int userId, QDate first, QDate last)
{
    // All three stages in one statement. Distinct pairs first, the word joined
    // afterwards: one line per input and word. The pupil's logins in the range and
    // their wrong answers come from indexes alone, however many years the range spans.
    Rows rows = m_db.execRepeatable(
        QStringLiteral(
            "SELECT pairs.exercise_level, pairs.usr_input, w.word_english "
            "FROM (SELECT DISTINCT l.exercise_level, l.usr_input, l.word_exercise_id "
            "      FROM usr_running_login l "
            "      WHERE l.usr_data_id = ? AND l.exercise_level BETWEEN 1 AND 3 "
            "      AND l.usr_login_id IN (SELECT p.usr_login_id FROM usr_running_exercise p "
            "          WHERE p.usr_data_id = ? AND p.date_in >= ? AND p.date_in <= ?)) pairs "
            "LEFT JOIN word_exercise w ON w.word_exercise_id = pairs.word_exercise_id "
            "ORDER BY pairs.exercise_level, pairs.usr_input, pairs.word_exercise_id"),
        {userId, userId, first, last});
    // Five years of a diligent pupil are tens of thousands of lines: the columns are
    // read by their place in the statement above, straight from the server's text.
    std::array<QList<WrongWord>, 3> stages;
    for (; !rows.atEnd(); rows.next()) {
        const qint64 stage = rows.integerAt(0);
        stages[size_t(stage - 1)].append({rows.textAt(1), rows.textAt(2)});
    }
    return stages;
}
