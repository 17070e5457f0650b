/*
 * Keeps sounds as files whose names carry the digest of their content, with an index of them in
 * m_entries. The index is filled from the folder by scan(), which the lookup, storing, removing
 * and trimming methods call first. From then on store() and remove() change file and index
 * together, and find() drops an entry whose file fails the check. The modification time serves as
 * the time of last use, which trim() sorts by.
 */
#include "audio/SoundCache.h"

#include "core/PrivateFolder.h"
#include "platform/Files.h"
#include "platform/Folders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// A temporary file older than this was left by a run that ended while writing; a
// younger one may belong to a run on another computer sharing this home folder.
constexpr qint64 StaleTemporarySeconds = 3600;

} // namespace

SoundCache::SoundCache(const QString& folder, qint64 limitBytes)
    : m_folder(folder), m_limit(limitBytes)
{
}

QString SoundCache::defaultFolder(QString& problem)
{
    return privateFolder(userCacheHome(), {QStringLiteral("lingotak"), QStringLiteral("sounds")},
                         problem);
}

QString SoundCache::digestOf(const QByteArray& mp3)
{
    return QString::fromLatin1(QCryptographicHash::hash(mp3, QCryptographicHash::Sha256).toHex());
}

void SoundCache::scan()
{
    if (m_scanned)
        return;
    // The folder is read once per object. Files that another process adds later are not noticed by
    // find().
    m_scanned = true;
    const QDir dir(m_folder);
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-StaleTemporarySeconds);
    // Hidden files are listed too, because the temporary names made by store() begin with a dot.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    for (const QFileInfo& file : files) {
        const QString fileName = file.fileName();
        if (fileName.endsWith(QStringLiteral(".part"))) {
            if (file.lastModified().toUTC() < staleBefore)
                QFile::remove(file.filePath());
            continue;
        }
        const QStringList parts = fileName.split(u'.');
        // "4711_2.<64 digits>.mp3" splits into three parts. A file with another kind of name is
        // skipped and stays in the folder, outside the index and the size limit.
        if (parts.size() != 3 || parts.at(2) != QStringLiteral("mp3") || parts.at(1).size() != 64)
            continue;
        // Newest first: an older file of the same sound is an outdated version.
        if (m_entries.contains(parts.at(0)))
            QFile::remove(file.filePath());
        else
            m_entries.insert(parts.at(0), {file.filePath(), parts.at(1)});
    }
}

QString SoundCache::find(const QString& name)
{
    scan();
    const auto it = m_entries.constFind(name);
    if (it == m_entries.cend())
        return {};
    const Entry entry = *it;
    QFile file(entry.path);
    // A file that cannot be opened is treated like a damaged one: it leaves disk and index, and
    // the caller sees a sound that is not cached.
    if (!file.open(QIODevice::ReadOnly) || digestOf(file.readAll()) != entry.digest) {
        QFile::remove(entry.path);
        m_entries.remove(name);
        return {};
    }
    file.close();
    // Used now: the last to go when the folder is trimmed.
    touchFile(entry.path);
    return entry.path;
}

QString SoundCache::store(const QString& name, const QByteArray& mp3, QString& problem)
{
    scan();
    const QString digest = digestOf(mp3);
    const QString path = m_folder + u'/' + name + u'.' + digest + QStringLiteral(".mp3");
    // The bytes go to a temporary name in the same folder first, so the final name is given only
    // to a file that was written completely.
    const NewFile part = writeNewPrivateFile(
        m_folder + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX.part"), mp3);
    if (!part.made) {
        problem = m_folder + QStringLiteral(": ") + part.reason;
        return {};
    }
    // Here a temporary file exists, whole or in part, and has to be removed on failure; in the
    // case above none was made.
    if (!part.written || !replaceFile(part.path, path)) {
        problem = path + QStringLiteral(": ") + (part.written ? systemReason() : part.reason);
        QFile::remove(part.path);
        return {};
    }
    // Changed content has another digest and so another path; the old file goes only after the new
    // one is in place. The same content gives the same path, which must not be deleted here.
    const auto old = m_entries.constFind(name);
    if (old != m_entries.cend() && old->path != path)
        QFile::remove(old->path);
    m_entries.insert(name, {path, digest});
    return path;
}

void SoundCache::remove(const QString& name)
{
    scan();
    const auto it = m_entries.constFind(name);
    if (it == m_entries.cend())
        return;
    QFile::remove(it->path);
    m_entries.remove(name);
}

void SoundCache::trim(const QSet<QString>& keep)
{
    scan();
    struct Use
    {
        QString name;
        qint64 size;
        qint64 usedAt;
    };
    QList<Use> uses;
    qint64 total = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const QFileInfo file(it->path);
        if (!file.exists())
            continue;
        // Kept sounds count towards the total but are not offered for removal, so the folder can
        // stay above the limit when they alone exceed it.
        total += file.size();
        if (!keep.contains(it.key()))
            uses.append({it.key(), file.size(), file.lastModified().toSecsSinceEpoch()});
    }
    std::sort(uses.begin(), uses.end(),
              [](const Use& a, const Use& b) { return a.usedAt < b.usedAt; });
    // With a limit of 200 MB, 230 MB in total and the oldest files at 25 and 10 MB, both go (205,
    // then 195 MB) and the loop stops. Removal waits until the walk over m_entries is done,
    // because remove() changes that hash.
    for (const Use& use : uses) {
        if (total <= m_limit)
            break;
        remove(use.name);
        total -= use.size;
    }
}
