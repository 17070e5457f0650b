/*
 * Speaks, stores and places the sounds of a word list in steps that must run in order: the
 * constructor fills m_spoken, store() writes it to the database and to a staging folder, and
 * publish() moves the staged files to their final names. Sounds and ids are matched by position.
 * The object owns the staging folder, so destroying it unpublished removes the files, unless
 * keepStaged() was called.
 */
#include "admin/ExerciseSounds.h"

#include "admin/SoundStore.h"
#include "admin/Speech.h"
#include "admin/Tar.h"
#include "errors/LtError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file and renames it on commit(), so a failed write leaves no
    // half file under path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(path, file.errorString()));
}

void moveInto(const QString& from, const QString& to)
{
    // rename() and copy() both refuse an existing target, so it is removed first. After a copy the
    // source stays staged and goes with the staging folder.
    QFile::remove(to);
    if (!QFile::rename(from, to) && !QFile::copy(from, to))
        throw LtError(QStringLiteral("Die Datei %1 kann nicht abgelegt werden").arg(to));
}

const QString ArchiveName = QStringLiteral("archive.tar");

} // namespace

ExerciseSounds::ExerciseSounds(const QList<NewWord>& words)
{
    for (const NewWord& w : words)
        m_spoken.append({spokenMp3(w.english),
                         spokenMp3(sentenceFor(w.beforeEnglish, w.english, w.nextEnglish))});
}

// Defined here, where QTemporaryDir is a complete type; unique_ptr needs that to delete it.
ExerciseSounds::~ExerciseSounds() = default;

void ExerciseSounds::store(Database&, Transaction& tx, const QList<int>& wordIds,
                           const QString& soundFolder, const QString& archive)
{
    // The pupils' program fetches the sounds from the database: no files need to reach it.
    for (qsizetype i = 0; i < m_spoken.size() && i < wordIds.size(); ++i) {
        storeSound(tx, wordIds.at(i), 1, m_spoken.at(i).word);
        storeSound(tx, wordIds.at(i), 2, m_spoken.at(i).sentence);
    }

    m_folder = soundFolder;
    m_archive = archive;
    if (!QDir().mkpath(m_folder))
        throw LtError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(m_folder));
    // Being inside the target folder, the staged sounds can normally be renamed into place without
    // copying their data.
    m_staging = std::make_unique<QTemporaryDir>(m_folder + QStringLiteral("/.neu-XXXXXX"));
    if (!m_staging->isValid())
        throw LtError(QStringLiteral("Im Ordner %1 kann nicht geschrieben werden: %2")
                          .arg(m_folder, m_staging->errorString()));
    QList<TarMember> members;
    for (qsizetype i = 0; i < m_spoken.size() && i < wordIds.size(); ++i) {
        const QString id = QString::number(wordIds.at(i));
        members.append({id + QStringLiteral("_1.mp3"), m_spoken.at(i).word});
        members.append({id + QStringLiteral("_2.mp3"), m_spoken.at(i).sentence});
    }
    m_names.clear();
    for (const TarMember& m : members) {
        writeFile(m_staging->filePath(m.name), m.data);
        m_names.append(m.name);
    }
    // The archive is not added to m_names, because publish() moves it to m_archive and not into
    // the sound folder.
    writeFile(m_staging->filePath(ArchiveName),
              tarArchive(members, QDateTime::currentDateTimeUtc()));
}

void ExerciseSounds::publish()
{
    if (!m_staging)
        return;
    for (const QString& name : m_names)
        moveInto(m_staging->filePath(name), QDir(m_folder).filePath(name));
    moveInto(m_staging->filePath(ArchiveName), m_archive);
    // Removes the staging folder and turns a second publish() into a no-op.
    m_staging.reset();
}

QString ExerciseSounds::keepStaged()
{
    if (!m_staging)
        return {};
    m_staging->setAutoRemove(false);
    return m_staging->path();
}
