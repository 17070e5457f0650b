/*
 * Stores a word list as a new exercise. The sounds are spoken before the transaction opens; then,
 * under one lock, a free code is chosen and the lesson row, the word rows and the sounds are
 * written. The ids that the word rows return name the sound files, so the rows must come first.
 * The files stay staged until a query after COMMIT has found the rows again, and only then are
 * they published.
 */
#include "admin/ExerciseCreator.h"

#include "admin/ExerciseSounds.h"
#include "admin/Readable.h"
#include "admin/Transaction.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDir>
#include <QFileInfo>

CreatedExercise ExerciseCreator::create(const QList<NewWord>& words, const QString& title,
                                        const QString& soundFolder, const QString& archive)
{
    ExerciseSounds sounds(words);

    CreatedExercise made;
    Transaction tx(m_db);
    // The choice of a new code, one administration run at a time.
    tx.lock(Transaction::Lock::Code);
    for (int attempt = 0; made.code.isEmpty(); ++attempt) {
        // Attempts 0 to 49 test one code each; the pass after them throws, so the loop ends even
        // when hardly any code is free.
        if (attempt == 50)
            throw LtError(QStringLiteral("Es fand sich kein freier Übungscode"));
        const QString code = randomExerciseCode();
        // upper() is applied to the stored code, so one kept in small letters can still count as
        // taken. No row back means the code is free.
        if (m_db.exec(QStringLiteral("SELECT 1 AS taken FROM lesson_to_code WHERE upper(code) = ?"),
                      {code})
                .isEmpty())
            made.code = code;
    }
    // SELECT with WHERE instead of VALUES lets the guard decide whether a row is inserted at all.
    // Without a title the column is left out, so it takes its default and not an empty text.
    made.lessonId =
        title.isEmpty()
            ? tx.write(QStringLiteral("INSERT INTO lesson_to_code (code) SELECT ?::text WHERE %1 "
                                      "RETURNING lesson_to_code_id AS id")
                           .arg(Transaction::guard()),
                       {made.code})
            : tx.write(QStringLiteral("INSERT INTO lesson_to_code (code, title) SELECT ?::text, "
                                      "?::text WHERE %1 RETURNING lesson_to_code_id AS id")
                           .arg(Transaction::guard()),
                       {made.code, title});
    const QString insertWord =
        QStringLiteral("INSERT INTO word_exercise (lesson, word_german, word_english, "
                       "lupe_points_english, additive_before_german, additive_before_english, "
                       "additive_next_german, additive_next_english) "
                       "SELECT ?::integer, ?::text, ?::text, ?::text, ?::text, ?::text, ?::text, "
                       "?::text WHERE %1 RETURNING word_exercise_id AS id")
            .arg(Transaction::guard());
    // The ids are appended in the order of the words, because store() pairs sounds and ids by
    // position.
    for (const NewWord& w : words)
        made.wordIds.append(
            tx.write(insertWord, {made.lessonId, w.german, w.english, w.gapPattern, w.beforeGerman,
                                  w.beforeEnglish, w.nextGerman, w.nextEnglish}));
    // The files wait in a hidden folder until the rows are committed.
    made.soundFolder =
        QFileInfo(soundFolder.isEmpty() ? QStringLiteral("Sounds-") + made.code : soundFolder)
            .absoluteFilePath();
    // With both names empty and the code X7 in /work, the folder is /work/Sounds-X7 and the
    // archive /work/Sounds-X7.tar, beside the folder and not in it.
    made.archive = archive.isEmpty() ? QFileInfo(made.soundFolder)
                                           .dir()
                                           .filePath(QStringLiteral("Sounds-%1.tar").arg(made.code))
                                     : QFileInfo(archive).absoluteFilePath();
    sounds.store(m_db, tx, made.wordIds, made.soundFolder, made.archive);

    // keepStaged() in the handler does more than name the folder: without that call the staged
    // files would go when sounds is destroyed. Type and SQL state are kept for callers that tell
    // this case apart.
    try {
        tx.commit();
    } catch (const DbCommitUnknownError& e) {
        // Perhaps stored: the sounds stay for the exercise that may exist.
        throw DbCommitUnknownError(
            e.message() + QStringLiteral(" Code der Übung: %1; ihre Klänge liegen in %2.")
                              .arg(made.code, QDir::toNativeSeparators(sounds.keepStaged())),
            e.sqlState());
    }
    // A link that dropped just before COMMIT loses the transaction without an error.
    const Rows check = m_db.exec(
        QStringLiteral(
            "SELECT count(*) AS words FROM word_exercise w JOIN lesson_to_code c "
            "ON c.lesson_to_code_id = w.lesson WHERE c.lesson_to_code_id = ? AND c.code = ?"),
        {made.lessonId, made.code});
    // If ten words were lost, the join counts 0 instead of 10, and the throw comes before
    // publish(), so no file reaches its final place.
    if (check.integer(QStringLiteral("words")) != words.size())
        throw DbError(
            QStringLiteral("Die Übung wurde nicht gespeichert (die Verbindung zur Datenbank "
                           "brach ab); bitte erneut versuchen."));

    try {
        sounds.publish();
    } catch (const LtError& e) {
        // The rows are committed by now, so the message names the code: the exercise exists, and
        // another run would create a second one.
        throw LtError(
            QStringLiteral("Die Übung %1 ist angelegt, aber ihre Klänge nicht vollständig "
                           "abgelegt: %2")
                .arg(made.code, e.message()));
    }
    return made;
}
