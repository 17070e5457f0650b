#pragma once

#include "store/DbError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// One practice record: a progress start, a stage end or a wrong answer, with the
// values it writes and the receipt that makes a resend harmless.
struct PracticeRecord
{
    enum class Kind
    {
        Start = 1,
        StageEnd = 2,
        WrongAnswer = 3,
    };

    qint64 seq = 0; // place in the queue
    Kind kind = Kind::Start;
    QUuid receipt;
    qint64 attempt = 0; // local key of the attempt's progress start
    int usrLoginId = 0;
    int usrDataId = 0;
    int exerciseId = 0;
    QDateTime at;       // time_in of a start, time_out of a stage end
    int editWords = 0;  // stage end
    int wrongCount = 0; // stage end
    int wordId = 0;     // wrong answer
    int stage = 0;      // wrong answer
    QString input;      // wrong answer
};

// A record the server refused for good, kept for the administrator.
struct RefusedRecord
{
    PracticeRecord record;
    QString error;
};

// The outbox file cannot be used: corrupt, locked by someone else, not writable, full.
class OutboxError : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("OutboxError"); }
};

// A durable local queue of practice records (SQLite in WAL mode, every commit synced).
// A record is queued before it is sent and leaves the queue only once the server has
// it, so neither a lost link nor a crash loses it; its receipt makes the resend after
// an unknown outcome harmless. Records go out in the order they were queued, so the
// stage ends and wrong answers of an attempt follow its start, whose server key they
// learn through the attempt's local key. Only one program may use a file at a time.
class Outbox
{
public:
    // Sends one record. progressId is the server's key of the attempt's progress row
    // once known, else 0. Returns the key of the progress row that a start or stage
    // end wrote, else 0. Throws DbConnectionError while the server cannot be reached;
    // any other error refuses the record for good.
    using Sender = std::function<qint64(const PracticeRecord& record, qint64 progressId)>;

    // Opens or creates the outbox file (mode 0600, never through a link). Throws
    // OutboxError when it is corrupt, used by another program or cannot be written.
    explicit Outbox(const QString& path);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // The outbox file in the local data folder.
    static QString fileIn(const QString& folder);
    QString path() const { return m_path; }

    // Queue a record durably under a new receipt. Throw OutboxError when it cannot be
    // queued; everything queued before stays.
    // A start returns the attempt's local key, which its stage ends name.
    qint64 queueStart(int usrLoginId, int usrDataId, int exerciseId, const QDateTime& timeIn);
    // attempt 0: the start is not in the outbox; the stage end then begins an attempt
    // of its own on the progress row knownProgressId (0: none, the stage end writes a
    // whole row). Returns the attempt's local key.
    qint64 queueStageEnd(qint64 attempt, qint64 knownProgressId, int usrLoginId, int usrDataId,
                         int exerciseId, int editWords, int wrongCount, const QDateTime& timeOut);
    void queueWrongAnswer(qint64 attempt, int usrLoginId, int usrDataId, int exerciseId, int wordId,
                          int stage, const QString& input);

    struct Replay
    {
        int sent = 0;
        int refused = 0;
        bool unreachable = false; // stopped at a record the server could not be asked for
    };
    // Sends the queued records in order, at most one replay at a time (a nested call
    // returns at once). Stops at the first record that meets an unreachable server; a
    // record refused for good is set aside and the rest go on. Throws OutboxError when
    // a sent record cannot be taken off the queue: it is sent again, under the same
    // receipt, at the next replay.
    Replay replay(const Sender& send);

    QList<PracticeRecord> pending() const;
    bool hasPending() const;
    // The server's key of the attempt's progress row, 0 while it is not known.
    qint64 progressId(qint64 attempt) const;
    // Refused records not yet reported, oldest first; markReported takes one off the list.
    QList<RefusedRecord> unreportedRefusals() const;
    void markReported(qint64 seq);

private:
    class Statement;
    void run(const char* sql);
    // Runs a unit of work in one transaction; rolls it back when anything fails.
    void inTransaction(const std::function<void()>& work);
    void queue(PracticeRecord& record);
    [[noreturn]] void fail(const QString& what) const;

    QString m_path;
    sqlite3* m_db = nullptr;
    bool m_replaying = false;
};
