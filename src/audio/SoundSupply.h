#pragma once

#include "store/ConnectionParams.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <memory>

// The sounds of a run that the shared sound folder lacks. prepare() looks for them in
// this account's sound cache, and fetches those missing there from the database's
// word_sound table with one statement, on a thread and a connection of its own, so
// the window keeps answering meanwhile. Fetched sounds go into the cache; when they
// cannot be written there (a full disk, a refused cache folder) they are held in
// memory for the run. The sound folder itself is never written.
//
// A sound name is "<word_exercise_id>_<kind>", kind 1 the word and 2 the sentence.
class SoundSupply
{
public:
    SoundSupply();
    ~SoundSupply();
    SoundSupply(const SoundSupply&) = delete;
    SoundSupply& operator=(const SoundSupply&) = delete;

    // Starts the look for names; cacheFolder empty: no cache. What an earlier prepare()
    // found is dropped.
    void prepare(const ConnectionParams& params, const QString& soundFolder,
                 const QStringList& names, const QString& cacheFolder);
    // The look has ended, or it has taken longer than the store's deadline.
    bool ready() const;
    // Once ready: the file to play for name (in the cache or in memory); empty when
    // the sound is neither there nor in the database, or the fetch failed.
    QString fileFor(const QString& name) const;
    // The file of name could not be played (it does not decode): it leaves the cache.
    void discard(const QString& name);
    // Why the fetch failed or a sound could not be cached; empty when nothing failed.
    QString problem() const;

    // Statements sent to word_sound by this process so far.
    static int fetchCount();

private:
    struct Job;
    std::shared_ptr<Job> m_job;
    QDeadlineTimer m_deadline;
};
