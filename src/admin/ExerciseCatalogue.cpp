/*
 * Reads exercises and their words, works out what a correction changes, and writes corrections and
 * withdrawals back. A caller finds the exercise, reads its words, lets changeOf compare them with
 * the corrected ones and hands the result to apply. The words as they were read travel along in
 * the change, so apply can tell whether the stored ones have moved on since. Each write runs in a
 * transaction, and afterwards the database is read again, because a commit that returns does not
 * prove by itself that the change was stored.
 */
#include "admin/ExerciseCatalogue.h"

#include "admin/AdminError.h"
#include "admin/ExerciseSounds.h"
#include "admin/Transaction.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDir>

namespace {

// Decides three things: which words changeOf leaves out, whether a word was altered since it was
// read, and whether a commit really stored it. A new text column has to be compared here as well,
// or a change of it alone would go unnoticed in all three places. gapGiven is left out, as it is
// no stored text.
bool sameText(const NewWord& a, const NewWord& b)
{
    return a.german == b.german && a.english == b.english && a.beforeGerman == b.beforeGerman &&
           a.beforeEnglish == b.beforeEnglish && a.nextGerman == b.nextGerman &&
           a.nextEnglish == b.nextEnglish && a.gapPattern == b.gapPattern;
}

// Reads the current row by column name, so a statement used with it must supply the aliases words
// and last_used that SummarySql sets.
ExerciseSummary summaryOf(const Rows& rows)
{
    ExerciseSummary e;
    e.id = rows.integer(QStringLiteral("lesson_to_code_id"));
    e.code = rows.text(QStringLiteral("code"));
    e.title = rows.text(QStringLiteral("title"));
    e.words = rows.integer(QStringLiteral("words"));
    e.lastUsed = rows.date(QStringLiteral("last_used"));
    e.withdrawnAt = rows.dateTime(QStringLiteral("withdrawn_at"));
    return e;
}

// Words and the latest practice day of an exercise come from their indexes
// (word_exercise_lesson_idx, usr_running_exercise_exercise_day_idx).
const QString SummarySql = QStringLiteral(
    "SELECT c.lesson_to_code_id, c.code, c.title, c.withdrawn_at, "
    "(SELECT count(*) FROM word_exercise w WHERE w.lesson = c.lesson_to_code_id) AS words, "
    "(SELECT max(e.date_in) FROM usr_running_exercise e "
    "WHERE e.type_exercise_id = c.lesson_to_code_id) AS last_used "
    "FROM lesson_to_code c ");

} // namespace

// Pairs the words by index alone and stops at the end of the shorter list, so a word left out of
// the middle would shift all later pairs. The corrected list is a copy because gap patterns are
// filled in before the comparison.
ExerciseChange changeOf(const QList<StoredWord>& stored, QList<NewWord> corrected)
{
    ExerciseChange change;
    for (qsizetype i = 0; i < stored.size() && i < corrected.size(); ++i) {
        const NewWord& before = stored.at(i).word;
        NewWord& after = corrected[i];
        // This must come before sameText: otherwise a word left as it was, but given without a
        // pattern, would count as changed and lose its stored one. With a new English word the old
        // pattern is not carried over, since it belonged to the old text.
        if (!after.gapGiven && after.english == before.english)
            after.gapPattern = before.gapPattern;
        if (sameText(before, after))
            continue;
        ExerciseChange::Word w;
        w.position = int(i) + 1;
        w.before = stored.at(i);
        w.after = after;
        // Only English texts count here; a new German word or gap pattern is written without new
        // sounds.
        w.soundsChange = before.english != after.english ||
                         before.beforeEnglish != after.beforeEnglish ||
                         before.nextEnglish != after.nextEnglish;
        change.words.append(w);
    }
    return change;
}

QList<ExerciseSummary> ExerciseCatalogue::list(bool withWithdrawn)
{
    QList<ExerciseSummary> list;
    for (Rows rows = m_db.exec(
             SummarySql +
             (withWithdrawn ? QString() : QStringLiteral("WHERE c.withdrawn_at IS NULL ")) +
             QStringLiteral("ORDER BY c.lesson_to_code_id"));
         !rows.atEnd(); rows.next())
        list.append(summaryOf(rows));
    return list;
}

ExerciseSummary ExerciseCatalogue::find(const QString& code)
{
    // The column is compared exactly, so the search relies on codes being stored in upper case: "
    // ab1 " looks for AB1. Should a code occur twice, the lowest id wins.
    const QString wanted = code.trimmed().toUpper();
    const Rows rows = m_db.exec(
        SummarySql + QStringLiteral("WHERE c.code = ? ORDER BY c.lesson_to_code_id LIMIT 1"),
        {wanted});
    if (rows.isEmpty())
        throw InputRejected(QStringLiteral("Den Übungscode „%1“ gibt es nicht; „lingotak-admin "
                                           "uebungen“ zeigt die Codes.")
                                .arg(wanted));
    return summaryOf(rows);
}

QList<StoredWord> ExerciseCatalogue::words(int exerciseId)
{
    QList<StoredWord> list;
    for (Rows rows = m_db.exec(QStringLiteral("SELECT * FROM word_exercise WHERE lesson = ? "
                                              "ORDER BY word_exercise_id"),
                               {exerciseId});
         !rows.atEnd(); rows.next()) {
        StoredWord s;
        s.id = rows.integer(QStringLiteral("word_exercise_id"));
        s.word.german = rows.text(QStringLiteral("word_german"));
        s.word.english = rows.text(QStringLiteral("word_english"));
        s.word.gapPattern = rows.text(QStringLiteral("lupe_points_english"));
        s.word.beforeGerman = rows.text(QStringLiteral("additive_before_german"));
        s.word.beforeEnglish = rows.text(QStringLiteral("additive_before_english"));
        s.word.nextGerman = rows.text(QStringLiteral("additive_next_german"));
        s.word.nextEnglish = rows.text(QStringLiteral("additive_next_english"));
        list.append(s);
    }
    return list;
}

// The order carries the guarantees: lock the exercise, compare its words with those the change was
// built on, write words and title, store the sounds, commit, read again, and publish the sounds
// last. An InputRejected from the comparison comes before any update, so a stale change writes
// nothing.
void ExerciseCatalogue::apply(const ExerciseSummary& exercise, const ExerciseChange& change,
                              const QString& soundFolder, const QString& archive)
{
    // Built in the order of change.words with the same condition as soundIds further down, so
    // entry n of both lists means the same word. Changing one loop without the other would give
    // words the wrong sounds.
    QList<NewWord> sounding;
    for (const ExerciseChange::Word& w : change.words)
        if (w.soundsChange)
            sounding.append(w.after);
    ExerciseSounds sounds(sounding);

    Transaction tx(m_db);
    // Another teacher's change of the same exercise waits until this one is done.
    m_db.exec(QStringLiteral("SELECT lesson_to_code_id FROM lesson_to_code "
                             "WHERE lesson_to_code_id = ? FOR UPDATE"),
              {exercise.id});
    // Read only after the lock is held; read earlier, the list could miss a change that another
    // call of apply commits while this one waits.
    const QList<StoredWord> now = words(exercise.id);
    for (const ExerciseChange::Word& w : change.words) {
        // Matches by id, not by position. A word that has vanished is refused like an altered one,
        // while changes to words outside this correction do not matter.
        const auto same = std::find_if(now.cbegin(), now.cend(),
                                       [&](const StoredWord& s) { return s.id == w.before.id; });
        if (same == now.cend() || !sameText(same->word, w.before.word))
            throw InputRejected(QStringLiteral("Das Wort %1 der Übung %2 wurde eben anderweitig "
                                               "geändert; bitte den Befehl erneut aufrufen.")
                                    .arg(w.position)
                                    .arg(exercise.code));
    }
    // The statement also asks for the exercise, so an id from another exercise matches no row. The
    // values in the loop below must keep the order of the question marks: seven texts, the word
    // id, the exercise id.
    const QString update =
        QStringLiteral("UPDATE word_exercise SET word_german = ?::text, word_english = ?::text, "
                       "lupe_points_english = ?::text, additive_before_german = ?::text, "
                       "additive_before_english = ?::text, additive_next_german = ?::text, "
                       "additive_next_english = ?::text WHERE word_exercise_id = ?::integer AND "
                       "lesson = ?::integer AND %1 RETURNING word_exercise_id AS id")
            .arg(Transaction::guard());
    QList<int> soundIds;
    for (const ExerciseChange::Word& w : change.words) {
        const NewWord& a = w.after;
        tx.write(update, {a.german, a.english, a.gapPattern, a.beforeGerman, a.beforeEnglish,
                          a.nextGerman, a.nextEnglish, w.before.id, exercise.id});
        if (w.soundsChange)
            soundIds.append(w.before.id);
    }
    if (change.titleChanges)
        tx.write(QStringLiteral("UPDATE lesson_to_code SET title = NULLIF(?::text, '') "
                                "WHERE lesson_to_code_id = ?::integer AND %1 "
                                "RETURNING lesson_to_code_id AS id")
                     .arg(Transaction::guard()),
                 {change.title, exercise.id});
    if (!soundIds.isEmpty())
        sounds.store(m_db, tx, soundIds, soundFolder, archive);
    // Only the unknown outcome is caught, as there the words may already be the new ones and their
    // sounds still be needed. The error goes on with its type and SQL state, so a caller can still
    // tell it from a plain failure; the text gains the folder when one was kept.
    try {
        tx.commit();
    } catch (const DbCommitUnknownError& e) {
        // Perhaps stored: the new sounds stay for the words that may have changed.
        const QString kept = sounds.keepStaged();
        throw DbCommitUnknownError(
            kept.isEmpty() ? e.message()
                           : e.message() + QStringLiteral(" Die neuen Klänge liegen in %1.")
                                               .arg(QDir::toNativeSeparators(kept)),
            e.sqlState());
    }

    // A link that dropped just before COMMIT loses the transaction without an error.
    const QList<StoredWord> after = words(exercise.id);
    // Compares with the text that was to be written, so words still in their old state end in an
    // error before any sound is published.
    for (const ExerciseChange::Word& w : change.words) {
        const auto stored = std::find_if(after.cbegin(), after.cend(),
                                         [&](const StoredWord& s) { return s.id == w.before.id; });
        if (stored == after.cend() || !sameText(stored->word, w.after))
            throw DbError(QStringLiteral("Die Änderung wurde nicht gespeichert (die Verbindung zur "
                                         "Datenbank brach ab); bitte erneut versuchen."));
    }
    // By now the new words are confirmed in the database, so a failure here cannot be reported as
    // if nothing had changed; the new message says that the exercise is changed and only its
    // sounds are incomplete.
    try {
        sounds.publish();
    } catch (const LtError& e) {
        throw LtError(QStringLiteral("Die Übung %1 ist geändert, aber ihre Klänge nicht "
                                     "vollständig abgelegt: %2")
                          .arg(exercise.code, e.message()));
    }
}

// The early return trusts the summary it is given, which may be older than the row. The condition
// in the UPDATE covers that gap: a withdrawal made in the meantime keeps its own time.
bool ExerciseCatalogue::withdraw(const ExerciseSummary& exercise)
{
    if (exercise.withdrawnAt.isValid())
        return false;
    Transaction tx(m_db);
    tx.write(QStringLiteral("UPDATE lesson_to_code SET withdrawn_at = now() "
                            "WHERE lesson_to_code_id = ?::integer AND withdrawn_at IS NULL AND %1 "
                            "RETURNING lesson_to_code_id AS id")
                 .arg(Transaction::guard()),
             {exercise.id});
    tx.commit();
    // Asks for the state, not for who brought it about, so a withdrawal by someone else satisfies
    // it too.
    if (m_db.exec(QStringLiteral("SELECT 1 AS gone FROM lesson_to_code WHERE "
                                 "lesson_to_code_id = ? AND withdrawn_at IS NOT NULL"),
                  {exercise.id})
            .isEmpty())
        throw DbError(QStringLiteral("Die Übung wurde nicht zurückgezogen (die Verbindung zur "
                                     "Datenbank brach ab); bitte erneut versuchen."));
    return true;
}

// The mirror image of withdraw, with both conditions turned round. Clearing the time is all it
// takes, since withdrawing touches no other column and no word.
bool ExerciseCatalogue::restore(const ExerciseSummary& exercise)
{
    if (!exercise.withdrawnAt.isValid())
        return false;
    Transaction tx(m_db);
    tx.write(QStringLiteral("UPDATE lesson_to_code SET withdrawn_at = NULL "
                            "WHERE lesson_to_code_id = ?::integer AND withdrawn_at IS NOT NULL "
                            "AND %1 RETURNING lesson_to_code_id AS id")
                 .arg(Transaction::guard()),
             {exercise.id});
    tx.commit();
    if (m_db.exec(QStringLiteral("SELECT 1 AS back FROM lesson_to_code WHERE "
                                 "lesson_to_code_id = ? AND withdrawn_at IS NULL"),
                  {exercise.id})
            .isEmpty())
        throw DbError(QStringLiteral("Die Übung wurde nicht wiederhergestellt (die Verbindung zur "
                                     "Datenbank brach ab); bitte erneut versuchen."));
    return true;
}
