#pragma once

#include "exercise/RecordQueue.h"
#include "exercise/RecordSender.h"
#include "exercise/RefusalReport.h"
#include "trainer/Trainer.h"

#include <QObject>
#include <QString>
#include <memory>

class Database;
struct Session;

// The one path of the trainer's progress records: each record is queued first
// (RecordQueue) and then sent with everything that waits before it, in order
// (RecordSender); what goes wrong reaches the pupil and the error log once
// (RefusalReport). The running attempt's server key is written back into the
// session as soon as its start is sent, for the stage ends of a program that
// reads it there.
class PracticeRecords : public QObject
{
    Q_OBJECT
public:
    // outbox: the file, or null when there is none.
    PracticeRecords(Database& db, std::unique_ptr<Outbox> outbox, QObject* parent = nullptr);
    ~PracticeRecords() override;

    void start(Session& s, int exerciseId);
    void stageEnd(Session& s, int editWords, int wrongCount);
    void wrongAnswer(Session& s, int exerciseId, int wordId, int stage, const QString& input);
    // The wrong answers of a run, queued together in one transaction and sent in one
    // statement; one the server refuses for good costs that one alone.
    void wrongAnswers(Session& s, int exerciseId, const QList<WrongAnswer>& answers);

    // Sends what waits, on the program's connection while the server answers, else
    // aside; reports what was refused for good. Never throws.
    void flush() { m_sender.flush(); }
    // Sends what waits aside (the program's start).
    void replaySoon() { m_sender.sendAside(); }
    // A pupil has logged in: records that waited for this pupil's login (their own
    // claim was turned away) go under the login's claim, and the rest go now too.
    void pupilLoggedIn(int usrDataId);

    // The outbox file; the queue in memory when there is none.
    Outbox& outbox() { return m_queue.outbox(); }
    bool hasPending() const { return m_queue.hasPending(); }
    // Records that no file holds, only this run's memory: lost when the program ends
    // before the server takes them.
    qint64 onlyInMemory() const { return m_queue.onlyInMemory(); }
    // Whether a send would find something to send now.
    bool hasSendable() const { return m_queue.hasSendable(); }
    qint64 queuedCount() const { return m_queue.pendingCount(); }
    // The server did not take the last try; records wait for the next one.
    bool serverAway() const { return m_sender.serverAway(); }
    // The pause before the next try while the server is away.
    int retryPauseMs() const { return m_sender.retryPauseMs(); }

    static constexpr int RetryIntervalMs = RecordSender::RetryIntervalMs;
    static constexpr int RefusedErrorNumber = RefusalReport::RefusedErrorNumber;

private:
    void add(Session& s, QList<PracticeRecord> records);
    void afterTry(bool serverAnswered, bool outboxFailed);
    void learnRunningKey();

    Database& m_db;
    RecordQueue m_queue;
    RefusalReport m_report;
    RecordSender m_sender;        // last: it uses the queue until its thread has ended
    Session* m_session = nullptr; // of the last record; its running key is kept up to date
};
