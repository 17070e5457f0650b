#include "admin/ExerciseCreator.h"

#include "admin/Readable.h"
#include "admin/SoundStore.h"
#include "admin/Speech.h"
#include "admin/Tar.h"
#include "admin/Transaction.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// Serialises the choice of a new code between administration tools that run at once.
constexpr qint64 CodeLock = 0x4C54'0001;

struct WordSounds
{
    QByteArray word;
    QByteArray sentence;
};

void writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(path, file.errorString()));
}

void moveInto(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::rename(from, to) && !QFile::copy(from, to))
        throw LtError(QStringLiteral("Die Datei %1 kann nicht abgelegt werden").arg(to));
}

} // namespace

CreatedExercise ExerciseCreator::create(const QList<NewWord>& words, const QString& title,
                                        const QString& soundFolder, const QString& archive)
{
    QList<WordSounds> sounds;
    for (const NewWord& w : words)
        sounds.append({spokenMp3(w.english),
                       spokenMp3(sentenceFor(w.beforeEnglish, w.english, w.nextEnglish))});

    CreatedExercise made;
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(?::bigint)"), {CodeLock});
    for (int attempt = 0; made.code.isEmpty(); ++attempt) {
        if (attempt == 50)
            throw LtError(QStringLiteral("Es fand sich kein freier Übungscode"));
        const QString code = randomExerciseCode();
        if (m_db.exec(QStringLiteral("SELECT 1 AS taken FROM lesson_to_code WHERE upper(code) = ?"),
                      {code})
                .isEmpty())
            made.code = code;
    }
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
    for (const NewWord& w : words)
        made.wordIds.append(
            tx.write(insertWord, {made.lessonId, w.german, w.english, w.gapPattern, w.beforeGerman,
                                  w.beforeEnglish, w.nextGerman, w.nextEnglish}));
    // The pupils' program fetches the sounds from here: no files need to reach it.
    for (qsizetype i = 0; i < words.size(); ++i) {
        storeSound(tx, made.wordIds.at(i), 1, sounds.at(i).word);
        storeSound(tx, made.wordIds.at(i), 2, sounds.at(i).sentence);
    }

    // The files wait in a hidden folder until the rows are committed.
    made.soundFolder =
        QFileInfo(soundFolder.isEmpty() ? QStringLiteral("Sounds-") + made.code : soundFolder)
            .absoluteFilePath();
    made.archive = archive.isEmpty() ? QFileInfo(made.soundFolder)
                                           .dir()
                                           .filePath(QStringLiteral("Sounds-%1.tar").arg(made.code))
                                     : QFileInfo(archive).absoluteFilePath();
    if (!QDir().mkpath(made.soundFolder))
        throw LtError(
            QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(made.soundFolder));
    QTemporaryDir staging(made.soundFolder + QStringLiteral("/.neu-XXXXXX"));
    if (!staging.isValid())
        throw LtError(QStringLiteral("Im Ordner %1 kann nicht geschrieben werden: %2")
                          .arg(made.soundFolder, staging.errorString()));
    QList<TarMember> members;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString id = QString::number(made.wordIds.at(i));
        members.append({id + QStringLiteral("_1.mp3"), sounds.at(i).word});
        members.append({id + QStringLiteral("_2.mp3"), sounds.at(i).sentence});
    }
    for (const TarMember& m : members)
        writeFile(staging.filePath(m.name), m.data);
    const QString stagedArchive = staging.filePath(QStringLiteral("archive.tar"));
    writeFile(stagedArchive, tarArchive(members, QDateTime::currentDateTimeUtc()));

    try {
        tx.commit();
    } catch (const DbCommitUnknownError& e) {
        // Perhaps stored: the sounds stay for the exercise that may exist.
        staging.setAutoRemove(false);
        throw DbCommitUnknownError(
            e.message() + QStringLiteral(" Code der Übung: %1; ihre Klänge liegen in %2.")
                              .arg(made.code, QDir::toNativeSeparators(staging.path())),
            e.sqlState());
    }
    // A link that dropped just before COMMIT loses the transaction without an error.
    const Rows check = m_db.exec(
        QStringLiteral(
            "SELECT count(*) AS words FROM word_exercise w JOIN lesson_to_code c "
            "ON c.lesson_to_code_id = w.lesson WHERE c.lesson_to_code_id = ? AND c.code = ?"),
        {made.lessonId, made.code});
    if (check.integer(QStringLiteral("words")) != words.size())
        throw DbError(
            QStringLiteral("Die Übung wurde nicht gespeichert (die Verbindung zur Datenbank "
                           "brach ab); bitte erneut versuchen."));

    try {
        for (const TarMember& m : members)
            moveInto(staging.filePath(m.name), QDir(made.soundFolder).filePath(m.name));
        moveInto(stagedArchive, made.archive);
    } catch (const LtError& e) {
        throw LtError(
            QStringLiteral("Die Übung %1 ist angelegt, aber ihre Klänge nicht vollständig "
                           "abgelegt: %2")
                .arg(made.code, e.message()));
    }
    return made;
}
