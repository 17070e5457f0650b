/*
 * Finds the sounds of a run on a detached thread and hands out their paths. prepare() fills a Job
 * and starts its run(), which sorts out what is already on disk, fetches the rest and stores it
 * through keep(). Thread and owner share the Job through a shared_ptr, so it outlives whichever
 * lets go first. Its results are plain members without a lock: the owner's methods read them only
 * after seeing done, which the worker sets last.
 */
#include "audio/SoundSupply.h"

#include "audio/MemorySound.h"
#include "audio/SoundCache.h"
#include "store/Database.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <atomic>
#include <exception>
#include <map>
#include <thread>

namespace {

// Atomic because the workers of several prepare() calls may overlap.
std::atomic<int> g_fetches{0};

// Beyond the store's own deadline: the time to cancel a statement and end the thread.
constexpr int DeadlineSlackMs = 1500;

struct SoundKey
{
    int wordId = 0;
    int kind = 0;
};

// "4711_2" -> {4711, 2}; {0, 0} for anything else.
SoundKey keyOf(const QString& name)
{
    const QStringList parts = name.split(u'_');
    if (parts.size() != 2)
        return {};
    bool idOk = false;
    const int id = parts.at(0).toInt(&idOk);
    // No success flag is needed: text that is not a number gives 0, which the test below refuses.
    const int kind = parts.at(1).toInt();
    if (!idOk || id <= 0 || (kind != 1 && kind != 2))
        return {};
    return {id, kind};
}

} // namespace

struct SoundSupply::Job
{
    // Set by prepare(), read by the worker.
    ConnectionParams params;
    // Must end with a slash, since the file name is appended to it directly.
    QString soundFolder;
    QStringList names;
    std::unique_ptr<SoundCache> cache;

    // Written by the worker; read on the owner's thread only once done is true.
    QHash<QString, QString> files;
    // Owns the memory files whose paths stand in files; those paths work only while the Job lives.
    std::map<QString, std::unique_ptr<MemorySound>> inMemory;
    QString problem;
    std::atomic<bool> done{false};

    void run();
    void keep(const QString& name, const QByteArray& mp3);
};

void SoundSupply::Job::run()
{
    try {
        QStringList missing;
        for (const QString& name : std::as_const(names)) {
            // Such a name gets no entry in files, so fileFor() returns an empty string for it.
            if (QFileInfo::exists(soundFolder + name + QStringLiteral(".mp3")))
                continue;
            const QString cached = cache ? cache->find(name) : QString();
            if (cached.isEmpty())
                missing.append(name);
            else
                files.insert(name, cached);
        }

        // Both lists grow together, so the same position in each belongs to one sound. "4711_2"
        // and "4712_1" give {4711,4712} and {2,1}, which unnest() pairs up again as rows.
        QStringList ids;
        QStringList kinds;
        for (const QString& name : std::as_const(missing)) {
            const SoundKey key = keyOf(name);
            if (key.wordId == 0)
                continue;
            ids.append(QString::number(key.wordId));
            kinds.append(QString::number(key.kind));
        }
        if (!ids.isEmpty()) {
            Database db(QStringLiteral("sounds"));
            db.setParams(params);
            // Counted before the statement runs, so a failed one counts as well.
            ++g_fetches;
            Rows rows = db.execRepeatable(
                QStringLiteral(
                    "SELECT s.word_exercise_id AS id, s.kind, encode(s.sha256, 'hex') AS digest, "
                    "encode(s.mp3, 'base64') AS mp3 FROM word_sound s "
                    "JOIN unnest(?::integer[], ?::smallint[]) AS wanted(id, kind) "
                    "ON s.word_exercise_id = wanted.id AND s.kind = wanted.kind"),
                {QStringLiteral("{%1}").arg(ids.join(u',')),
                 QStringLiteral("{%1}").arg(kinds.join(u','))});
            db.close();
            for (rows.first(); !rows.atEnd(); rows.next()) {
                const QString name = QStringLiteral("%1_%2")
                                         .arg(rows.integer(QStringLiteral("id")))
                                         .arg(rows.integer(QStringLiteral("kind")));
                // The digest is taken over the decoded bytes, and a sound that fails the
                // comparison is left out without setting problem.
                const QByteArray mp3 =
                    QByteArray::fromBase64(rows.text(QStringLiteral("mp3")).toLatin1());
                // Damaged on the way: as if it were not there.
                if (SoundCache::digestOf(mp3) == rows.text(QStringLiteral("digest")))
                    keep(name, mp3);
            }
        }
        // The names of this run are protected, so trimming cannot delete a file whose path was
        // just put into files.
        if (cache)
            cache->trim(QSet<QString>(names.cbegin(), names.cend()));
    } catch (const std::exception& e) {
        // An exception leaving the thread's function would end the whole program. An earlier
        // problem is kept, and so are the files found before the failure.
        if (problem.isEmpty())
            problem = QString::fromUtf8(e.what());
    }
    // Comes after the try block so that a failed run also ends the wait. The release pairs with
    // the acquire in the reading methods and makes everything written before it visible to them.
    done.store(true, std::memory_order_release);
}

void SoundSupply::Job::keep(const QString& name, const QByteArray& mp3)
{
    if (cache) {
        QString reason;
        const QString path = cache->store(name, mp3, reason);
        if (!path.isEmpty()) {
            files.insert(name, path);
            return;
        }
        if (problem.isEmpty())
            problem = reason;
    }
    // Reached without a cache or when storing failed. A failure here costs this one sound only;
    // the caller's loop goes on with the next.
    try {
        auto sound = std::make_unique<MemorySound>(name, mp3);
        files.insert(name, sound->path());
        inMemory[name] = std::move(sound);
    } catch (const std::exception& e) {
        if (problem.isEmpty())
            problem = QString::fromUtf8(e.what());
    }
}

SoundSupply::SoundSupply() = default;
SoundSupply::~SoundSupply() = default;

void SoundSupply::prepare(const ConnectionParams& params, const QString& soundFolder,
                          const QStringList& names, const QString& cacheFolder)
{
    auto job = std::make_shared<Job>();
    job->params = params;
    job->soundFolder = soundFolder;
    job->names = names;
    if (!cacheFolder.isEmpty())
        job->cache = std::make_unique<SoundCache>(cacheFolder);
    // An earlier job is let go here, but its thread still runs to its end and its results reach
    // nobody.
    m_job = job;
    // A timeout of 10 seconds gives 11500 ms; zero or a negative one counts as 1 second and gives
    // 2500 ms.
    m_deadline = QDeadlineTimer(qint64(qMax(1, params.timeoutSeconds)) * 1000 + DeadlineSlackMs);
    // The thread holds the job for as long as it runs; a run that closes meanwhile
    // lets it finish on its own.
    std::thread([job] { job->run(); }).detach();
}

bool SoundSupply::ready() const
{
    // True after the deadline even if the worker is still busy. fileFor() then returns nothing,
    // but begins to answer should the worker finish later.
    return !m_job || m_job->done.load(std::memory_order_acquire) || m_deadline.hasExpired();
}

QString SoundSupply::fileFor(const QString& name) const
{
    if (!m_job || !m_job->done.load(std::memory_order_acquire))
        return {};
    return m_job->files.value(name);
}

void SoundSupply::discard(const QString& name)
{
    if (!m_job || !m_job->done.load(std::memory_order_acquire))
        return;
    // A sound held in memory has a path outside the cache folder and is skipped. The added slash
    // keeps a folder whose name merely starts the same from matching.
    if (m_job->cache && m_job->files.value(name).startsWith(m_job->cache->folder() + u'/'))
        m_job->cache->remove(name);
    m_job->files.remove(name);
}

QString SoundSupply::problem() const
{
    // While the worker runs, this reports the missed deadline at once, so ask only after ready()
    // has returned true.
    if (!m_job || !m_job->done.load(std::memory_order_acquire))
        return m_job ? QStringLiteral("Die Klänge kamen nicht innerhalb der Frist") : QString();
    return m_job->problem;
}

int SoundSupply::fetchCount()
{
    return g_fetches.load();
}
