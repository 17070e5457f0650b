/*
 * Keeps practice records in two outboxes, the file when there is one and a memory outbox for when
 * the file is missing or fails. Queuing tries the file first, and replay empties it before it
 * turns to memory. The running attempt's local key and the outbox that issued it are remembered
 * together, because a local key means nothing in the other outbox.
 */
#include "exercise/RecordQueue.h"

RecordQueue::RecordQueue(std::unique_ptr<Outbox> file)
    : m_file(std::move(file)), m_memory(Outbox::inMemory())
{
}

// The list must not be empty, and its first record's kind decides for all. An error from the
// memory outbox reaches the caller.
RecordQueue::Queued RecordQueue::queue(QList<PracticeRecord> records, qint64 runningKey)
{
    const bool starts = records.constFirst().kind == PracticeRecord::Kind::Start;
    const bool endsStage = records.constFirst().kind == PracticeRecord::Kind::StageEnd;
    auto queueIn = [&](Outbox& box) -> qint64 {
        if (starts)
            return box.queueAll(records);
        // The running attempt's local key holds in the queue that has its start; a
        // file outlives this run, memory does not.
        const bool sameQueue = m_attemptBox == &box || (!m_attemptBox && &box == m_file.get());
        // Stamped anew for each outbox tried: with attempt 7 begun in the file, a wrong answer
        // that falls back to memory gets 0 and relies on runningKey.
        for (PracticeRecord& r : records)
            r.attempt = sameQueue ? m_runningAttempt : 0;
        return box.queueAll(records, runningKey);
    };
    Queued queued;
    if (m_file) {
        try {
            queued = {m_file.get(), queueIn(*m_file)};
        } catch (const OutboxError&) {
            // A full or vanished disk: the records wait in memory instead.
        }
    }
    if (!queued.box)
        queued = {m_memory.get(), queueIn(*m_memory)};
    // A stage end may land in another outbox than its start, so the pair moves with it; wrong
    // answers leave it alone.
    if (starts || endsStage) {
        m_runningAttempt = queued.attempt;
        m_attemptBox = queued.box;
    }
    return queued;
}

void RecordQueue::forgetAttempt()
{
    m_runningAttempt = 0;
}

qint64 RecordQueue::runningKey() const
{
    if (!m_attemptBox || m_runningAttempt == 0)
        return 0;
    try {
        return m_attemptBox->progressId(m_runningAttempt);
    } catch (const OutboxError&) {
        return 0; // learned at a later record
    }
}

RecordQueue::Outcome RecordQueue::replay(const Outbox::Sender& send,
                                         const Outbox::BatchSender& sendBatch)
{
    Outcome outcome;
    try {
        for (Outbox* box : {m_file.get(), m_memory.get()}) {
            if (!box)
                continue;
            const Outbox::Replay replay = box->replay(send, sendBatch);
            outcome.sent += replay.sent;
            outcome.refused += replay.refused;
            if (replay.unreachable) {
                outcome.unreachable = true;
                break;
            }
            // Memory waits until the file is empty.
            if (box->hasPending())
                break; // another replay has it
        }
    } catch (const std::exception&) {
        // Totals of an outbox that finished before the error are kept.
        outcome.outboxFailed = true;
    }
    return outcome;
}

bool RecordQueue::hasPending() const
{
    try {
        return (m_file && m_file->hasPending()) || m_memory->hasPending();
    } catch (const OutboxError&) {
        // An unreadable queue counts as pending, so waiting records are not overlooked.
        return true;
    }
}

bool RecordQueue::hasSendable() const
{
    try {
        return (m_file && m_file->hasSendable()) || m_memory->hasSendable();
    } catch (const OutboxError&) {
        return true;
    }
}

qint64 RecordQueue::pendingCount() const
{
    try {
        return (m_file ? m_file->pendingCount() : 0) + m_memory->pendingCount();
    } catch (const OutboxError&) {
        // Zero can therefore also mean that a count failed.
        return 0;
    }
}

qint64 RecordQueue::onlyInMemory() const
{
    try {
        return m_memory->pendingCount();
    } catch (const OutboxError&) {
        return 0;
    }
}

void RecordQueue::setCurrentPupil(int usrDataId)
{
    for (Outbox* box : {m_file.get(), m_memory.get()})
        if (box)
            box->setCurrentPupil(usrDataId);
}

QString RecordQueue::keepFile()
{
    if (!m_file)
        return {};
    try {
        return m_file->keepFile();
    } catch (const OutboxError&) {
        // No new file can be made: records wait in memory meanwhile.
        return {};
    }
}
