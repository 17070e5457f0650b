/*
 * Turns exercise lookup and progress recording into parameterised SQL on the shared Database.
 * Statements that can run again with the same end result go through execRepeatable; inserts of a
 * single row go through insertOnce with a receipt, and the batch insert carries one receipt per
 * row instead. Values are bound by position, so each argument list must follow the question marks
 * of its statement, which is not always the order of the method's parameters. A progress row
 * normally begins at the start of an attempt and is completed later under the key returned then;
 * if that key is 0 or its row is gone, a complete row is inserted.
 */
#include "exercise/ExerciseStore.h"

#include "store/Database.h"
#include "store/DbError.h"
#include "store/Receipts.h"

#include <limits>

// A code names one exercise; should it be stored twice, the first row found counts. A
// code the teachers withdrew is no longer accepted.
const QString ExerciseStore::SqlFindExercise = QStringLiteral(
    "SELECT lesson_to_code_id FROM lesson_to_code WHERE code = ? AND withdrawn_at IS NULL LIMIT 1");

// The exercise is bound first and the login second, the reverse of recordSelection's parameters.
// The statement sets a fixed value, so running it twice leaves the same row.
const QString ExerciseStore::SqlRecordSelection =
    QStringLiteral("UPDATE usr_login_history SET lesson_to_code_id = ? WHERE usr_login_id = ?");

// Done when any earlier attempt of this pupil at the exercise is marked done;
// usr_running_exercise_done_idx answers it without visiting the other rows.
const QString ExerciseStore::SqlExerciseDone =
    QStringLiteral("SELECT EXISTS (SELECT 1 FROM usr_running_exercise "
                   "WHERE usr_data_id = ? AND type_exercise_id = ? AND exercise_done) "
                   "AS exercise_done");

// The sort comes before the limit, so an exercise that is too long loses the words with the
// highest ids, and the same ones at every load.
const QString ExerciseStore::SqlLoadWords =
    QStringLiteral("SELECT word_exercise_id, word_german, word_english, lupe_points_english, "
                   "additive_before_german, additive_before_english, "
                   "additive_next_german, additive_next_english "
                   "FROM word_exercise WHERE lesson = ? ORDER BY word_exercise_id LIMIT ?");

// RETURNING yields a row only when the key matched, which is how updateProgressEnd tells a written
// row from a missing one. The start's time_in and date_in stay untouched.
const QString ExerciseStore::SqlUpdateProgressEnd = QStringLiteral(
    "UPDATE usr_running_exercise SET usr_login_id = ?, usr_data_id = ?, type_exercise_id = ?, "
    "edit_words = ?, words_wrong = ?, time_out = ?, exercise_done = true "
    "WHERE usr_running_exercise_id = ? RETURNING usr_running_exercise_id");

namespace {

// The index here is the slot in WordEntry: 0 holds the id, 1 the German word, 3 the points.
// Reordering the names moves the values to other slots, whereas the column order in SqlLoadWords
// does not matter, since columns are read by name.
const QString WordColumns[8] = {
    QStringLiteral("word_exercise_id"),       QStringLiteral("word_german"),
    QStringLiteral("word_english"),           QStringLiteral("lupe_points_english"),
    QStringLiteral("additive_before_german"), QStringLiteral("additive_before_english"),
    QStringLiteral("additive_next_german"),   QStringLiteral("additive_next_english"),
};

int returnedKey(qint64 key)
{
    // Keys are kept as int by the callers, so the range is checked before narrowing: 2147483648
    // throws instead of turning into another number. A 0 is rejected too, because
    // recordProgressEnd takes 0 to mean that there is no row.
    if (key <= 0 || key > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("Der neue Fortschrittseintrag hat keinen Schlüssel"));
    return key;
}

} // namespace

std::optional<int> ExerciseStore::findExercise(const QString& code)
{
    const Rows rows = m_db.execRepeatable(SqlFindExercise, {code});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.integer(QStringLiteral("lesson_to_code_id"));
}

void ExerciseStore::recordSelection(int usrLoginId, int lessonToCodeId)
{
    m_db.execRepeatable(SqlRecordSelection, {lessonToCodeId, usrLoginId});
}

bool ExerciseStore::exerciseDone(int usrDataId, int lessonToCodeId)
{
    // SELECT EXISTS yields exactly one row even when the pupil has no attempt, so the value is
    // read without a check for an empty result.
    return m_db.execRepeatable(SqlExerciseDone, {usrDataId, lessonToCodeId})
        .boolean(QStringLiteral("exercise_done"));
}

QList<WordEntry> ExerciseStore::loadWords(int lessonToCodeId, int limit)
{
    Rows rows = m_db.execRepeatable(SqlLoadWords, {lessonToCodeId, limit});
    QList<WordEntry> words;
    words.reserve(rows.count());
    for (rows.first(); !rows.atEnd(); rows.next()) {
        WordEntry entry;
        // Every slot is read as text, the id and the points included.
        for (int slot = 0; slot < 8; ++slot)
            entry[slot] = rows.text(WordColumns[slot]);
        words.append(entry);
    }
    return words;
}

int ExerciseStore::insertProgressStart(int usrLoginId, int usrDataId, int exerciseId,
                                       const QDateTime& now, const QUuid& receipt)
{
    // exercise_done is not named here and gets the column's default; the statements for a stage
    // end set it to true. Date and time come from the same now, so they cannot fall on different
    // days.
    return returnedKey(m_db.insertOnce(
        receipt,
        QStringLiteral("INSERT INTO usr_running_exercise "
                       "(usr_login_id, usr_data_id, type_exercise_id, time_in, date_in) "
                       "VALUES (?, ?, ?, ?, ?) RETURNING usr_running_exercise_id"),
        {usrLoginId, usrDataId, exerciseId, now, now.date()}));
}

bool ExerciseStore::updateProgressEnd(int progressId, int usrLoginId, int usrDataId, int exerciseId,
                                      int editWords, int wrongCount, const QDateTime& now)
{
    // The key is bound last because it belongs to the WHERE clause. A repeat writes the same
    // values and finds the row again, so it also returns true.
    return !m_db.execRepeatable(SqlUpdateProgressEnd, {usrLoginId, usrDataId, exerciseId, editWords,
                                                       wrongCount, now, progressId})
                .isEmpty();
}

int ExerciseStore::insertProgressEnd(int usrLoginId, int usrDataId, int exerciseId, int editWords,
                                     int wrongCount, const QDateTime& now, const QUuid& receipt)
{
    // No start time is known here, so now serves as both time_in and time_out and the attempt
    // shows no duration.
    return returnedKey(m_db.insertOnce(
        receipt,
        QStringLiteral("INSERT INTO usr_running_exercise "
                       "(usr_login_id, usr_data_id, type_exercise_id, time_in, date_in, "
                       "edit_words, words_wrong, time_out, exercise_done) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, true) "
                       "RETURNING usr_running_exercise_id"),
        {usrLoginId, usrDataId, exerciseId, now, now.date(), editWords, wrongCount, now}));
}

int ExerciseStore::recordProgressEnd(int progressId, int usrLoginId, int usrDataId, int exerciseId,
                                     int editWords, int wrongCount, const QDateTime& now,
                                     const QUuid& receipt)
{
    // A progressId of 0 skips the update. With 57, the update is tried first and 57 is returned if
    // that row exists; if it is gone, the insert below runs and its new key is returned. The
    // receipt is used by that insert only.
    if (progressId != 0 && updateProgressEnd(progressId, usrLoginId, usrDataId, exerciseId,
                                             editWords, wrongCount, now))
        return progressId;
    return insertProgressEnd(usrLoginId, usrDataId, exerciseId, editWords, wrongCount, now,
                             receipt);
}

int ExerciseStore::insertWrongAnswers(int usrLoginId, int usrDataId, int exerciseId,
                                      const QList<WrongAnswerRow>& answers)
{
    if (answers.isEmpty())
        return 0;
    // One round trip for the whole run, each row with its receipt, as insertOnce
    // writes one row; the client needs no right to choose keys itself.
    QVariantList values;
    // Five values for each answer and three shared by the run: two answers make 13.
    values.reserve(answers.size() * 5 + 3);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const WrongAnswerRow& a = answers[i];
        // Without a receipt a resend could not be recognised. The check throws before anything is
        // sent, so one such answer stops the whole list.
        if (a.receipt.isNull())
            throw DbError(QStringLiteral("Eine Fehleingabe hat keine Quittung"));
        // The order is receipt, the three named columns, then the list position, by which the
        // insert sorts as n.ord.
        values << a.receipt << a.wordId << a.stage << a.input << int(i);
    }
    // These fill the three question marks of the SELECT, which stand behind those of the rows:
    // login, exercise, pupil. The exercise comes before the pupil here, unlike in the parameter
    // list.
    values << usrLoginId << exerciseId << usrDataId;
    // execRepeatable may run this insert again because the receipts travel inside the statement.
    // The casts give the bound values their column types, which a plain list of parameters would
    // not supply.
    const Rows written = m_db.execRepeatable(
        Receipts::batchWithReceipts(
            QStringLiteral("word_id, stage, typed"),
            QStringLiteral("?::integer, ?::integer, ?::text"), answers.size(),
            QStringLiteral("INSERT INTO usr_running_login (usr_login_id, word_exercise_id, "
                           "exercise_level, type_exercise_id, usr_input, usr_data_id) "
                           "SELECT ?, n.word_id, n.stage, ?, n.typed, ? FROM lt_new n "
                           "ORDER BY n.ord RETURNING usr_running_login_id")),
        values);
    return written.integer(QStringLiteral("written"));
}

void ExerciseStore::insertWrongAnswer(int usrLoginId, int wordId, int stage, int exerciseId,
                                      const QString& input, int usrDataId, const QUuid& receipt)
{
    // The stage is bound before the exercise and the input before the pupil, following the column
    // list. The new key is not needed, so it is dropped without the check in returnedKey.
    m_db.insertOnce(receipt,
                    QStringLiteral("INSERT INTO usr_running_login "
                                   "(usr_login_id, word_exercise_id, exercise_level, "
                                   "type_exercise_id, usr_input, usr_data_id) "
                                   "VALUES (?, ?, ?, ?, ?, ?) RETURNING usr_running_login_id"),
                    {usrLoginId, wordId, stage, exerciseId, input, usrDataId});
}
