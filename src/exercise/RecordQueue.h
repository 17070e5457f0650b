#pragma once

#include "exercise/Outbox.h"

#include <QString>
#include <memory>

// Where the trainer's progress records wait until the server has them: the outbox
// file when there is one, and a queue in memory for what the file cannot take (a
// full disk) or for every record when there is no file. Memory holds what came
// after the file failed, so it is sent second.
//
// The queue also keeps the local key of the running attempt (its start record), so
// that the attempt's stage ends name it in the queue that holds the start.
class RecordQueue
{
public:
    // file: the outbox file, or null when there is none.
    explicit RecordQueue(std::unique_ptr<Outbox> file);

    struct Queued
    {
        Outbox* box = nullptr;
        qint64 attempt = 0; // the local key of the records' attempt
    };
    // Queues records of one kind: in the file, else in memory. A start begins a new
    // running attempt; a stage end or wrong answer belongs to the running one, whose
    // server key is runningKey when known. Throws OutboxError when neither queue takes
    // them.
    Queued queue(QList<PracticeRecord> records, qint64 runningKey);
    // A new exercise: no record may reach an earlier attempt.
    void forgetAttempt();
    // The server key of the running attempt once its start was sent, else 0.
    qint64 runningKey() const;

    // Sends both queues in order through send; safe on any thread.
    struct Outcome
    {
        int sent = 0;
        int refused = 0;
        bool unreachable = false;
        bool outboxFailed = false; // the outbox itself failed: what is queued stays queued
    };
    Outcome replay(const Outbox::Sender& send, const Outbox::BatchSender& sendBatch);

    // The file, or memory when there is none.
    Outbox& outbox() { return m_file ? *m_file : *m_memory; }
    Outbox* file() const { return m_file.get(); }
    Outbox& memory() const { return *m_memory; }

    bool hasPending() const;
    bool hasSendable() const;
    qint64 pendingCount() const;
    // Records that no file holds: lost when the program ends before the server has them.
    qint64 onlyInMemory() const;
    // Records waiting for a pupil's next login go under that login's claim.
    void setCurrentPupil(int usrDataId);
    // Makes a new file when the old one vanished; returns what it found for the
    // error log, empty when all was well or no file could be made.
    QString keepFile();

private:
    std::unique_ptr<Outbox> m_file;
    std::unique_ptr<Outbox> m_memory;
    Outbox* m_attemptBox = nullptr; // the queue of the running attempt's start
    qint64 m_runningAttempt = 0;    // its local key there, 0 when none
};
