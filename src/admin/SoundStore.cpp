/*
 * Brings sound files from a folder into the table word_sound. loadSoundFolder lists the files
 * through soundFilesIn, reads and checks them all while collecting every problem, and opens the
 * transaction only when there is none. The file list and the list of contents run in parallel and
 * are matched by index when storeSound writes them. All contents are held in memory until then.
 */
#include "admin/SoundStore.h"

#include "admin/AdminError.h"
#include "admin/Transaction.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// An MP3 file begins with an ID3 tag or with the sync bits of a frame header.
bool looksLikeMp3(const QByteArray& data)
{
    // A frame header starts with eleven set bits: the whole first byte and the top three of the
    // second. FF FB passes, since FB & E0 is E0. The size is tested first so that one lone byte is
    // not read past its end.
    return data.startsWith("ID3") ||
           (data.size() >= 2 && uchar(data[0]) == 0xFF && (uchar(data[1]) & 0xE0) == 0xE0);
}

} // namespace

// The guard's condition needs a WHERE, which is why the values come from a SELECT instead of
// VALUES: the row is written only if the condition holds. A sound already stored under the same
// word and kind is overwritten together with its time.
void storeSound(Transaction& tx, int wordId, int kind, const QByteArray& mp3)
{
    // bytea travels as base64 text: every value is sent as text.
    tx.write(QStringLiteral("INSERT INTO word_sound (word_exercise_id, kind, mp3, made_at) "
                            "SELECT ?::integer, ?::smallint, decode(?::text, 'base64'), now() "
                            "WHERE %1 ON CONFLICT (word_exercise_id, kind) DO UPDATE "
                            "SET mp3 = EXCLUDED.mp3, made_at = EXCLUDED.made_at "
                            "RETURNING word_exercise_id AS id")
                 .arg(Transaction::guard()),
             {wordId, kind, QString::fromLatin1(mp3.toBase64())});
}

QList<SoundFile> soundFilesIn(const QString& folder)
{
    // Nine digits at most keep the number within an int. Without leading zeros each id has just
    // one spelling, so "7_1.mp3" counts and "07_1.mp3" does not. Capitals as in "7_1.MP3" do not
    // match either.
    static const QRegularExpression name(QStringLiteral("^([1-9][0-9]{0,8})_([12])\\.mp3$"));
    QList<SoundFile> files;
    const QDir dir(folder);
    // Names are sorted as text, so "10_1.mp3" comes before "2_1.mp3".
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch())
            files.append({m.captured(1).toInt(), m.captured(2).toInt(), dir.filePath(file)});
    }
    return files;
}

int loadSoundFolder(Database& db, const QString& folder)
{
    if (!QDir(folder).exists())
        throw InputRejected(QStringLiteral("Den Ordner %1 gibt es nicht").arg(folder));
    const QList<SoundFile> files = soundFilesIn(folder);
    if (files.isEmpty())
        throw InputRejected(
            QStringLiteral("Im Ordner %1 liegt keine Datei <id>_1.mp3 oder <id>_2.mp3")
                .arg(folder));

    QStringList problems;
    QList<QByteArray> data;
    QStringList ids;
    for (const SoundFile& f : files) {
        QFile file(f.path);
        QByteArray mp3;
        // One byte more than allowed is enough to tell that a file is too large, without reading
        // all of it: 4194304 bytes pass, 4194305 do not.
        if (file.open(QIODevice::ReadOnly))
            mp3 = file.read(MaxSoundBytes + 1);
        else
            problems.append(QStringLiteral("%1: %2").arg(f.path, file.errorString()));
        // isOpen() keeps a file that could not be opened, and was reported above, from being
        // reported again as empty or as no MP3.
        if (file.isOpen() && mp3.isEmpty())
            problems.append(QStringLiteral("%1: die Datei ist leer").arg(f.path));
        else if (mp3.size() > MaxSoundBytes)
            problems.append(QStringLiteral("%1: größer als %2 MB")
                                .arg(f.path)
                                .arg(MaxSoundBytes / (1024 * 1024)));
        else if (file.isOpen() && !looksLikeMp3(mp3))
            problems.append(QStringLiteral("%1: keine MP3-Datei").arg(f.path));
        // Added even for a faulty file, so that data keeps the same indexes as files.
        data.append(mp3);
        ids.append(QString::number(f.wordId));
    }
    // The ids go over as one array text such as "{7,7,12}". They were parsed as numbers, so no
    // quoting is needed.
    Rows unknown =
        db.execRepeatable(QStringLiteral("SELECT id FROM unnest(?::integer[]) AS wanted(id) "
                                         "WHERE NOT EXISTS (SELECT 1 FROM word_exercise w "
                                         "WHERE w.word_exercise_id = wanted.id) ORDER BY id"),
                          {QStringLiteral("{%1}").arg(ids.join(u','))});
    QStringList missing;
    for (unknown.first(); !unknown.atEnd(); unknown.next())
        missing.append(unknown.text(QStringLiteral("id")));
    // A word with both its sounds in the folder is listed twice in the array and would be named
    // twice.
    missing.removeDuplicates();
    if (!missing.isEmpty())
        problems.append(QStringLiteral("Zu diesen Nummern gibt es kein Wort: %1")
                            .arg(missing.join(QStringLiteral(", "))));
    if (!problems.isEmpty())
        throw InputRejected(problems);

    // Nothing has been written up to here. Sharing one transaction, the sounds of a folder are
    // stored together.
    Transaction tx(db);
    for (qsizetype i = 0; i < files.size(); ++i)
        storeSound(tx, files.at(i).wordId, files.at(i).kind, data.at(i));
    tx.commit();
    return int(files.size());
}
