#pragma once

#include "store/DbError.h"

#include "platform/Files.h"
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QUuid>
#include <functional>
#include <memory>
#include <mutex>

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
    QByteArray claim;   // the login's claim when the record was made; sent with it
    QDateTime queuedAt; // when the record was made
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

// The outbox file is damaged or no database at all.
class OutboxCorrupt : public OutboxError
{
public:
    using OutboxError::OutboxError;
    QString className() const override { return QStringLiteral("OutboxCorrupt"); }
};

// A durable local queue of practice records (SQLite in WAL mode, every commit synced).
// A record is queued before it is sent and leaves the queue only once the server has
// it, so neither a lost link nor a crash loses it; its receipt makes the resend after
// an unknown outcome harmless. Records go out in the order they were queued, so the
// stage ends and wrong answers of an attempt follow its start, whose server key they
// learn through the attempt's local key. Only one program may use a file at a time.
//
// One replay may run on another thread while records are queued: every method holds
// the outbox's lock, except while the sender waits for the server.
class Outbox
{
public:
    // Sends one record. progressId is the server's key of the attempt's progress row
    // once known, else 0. Returns the key of the progress row that a start or stage
    // end wrote, else 0. Throws a DbError that is temporary (DbError::isTemporary)
    // while the server cannot take the record now; any other error refuses the
    // record for good.
    using Sender = std::function<qint64(const PracticeRecord& record, qint64 progressId)>;
    // Sends the wrong answers of one run (one attempt, login and claim) together, all
    // or none. Throws as a Sender does; when the server refuses them for good, each is
    // sent again on its own, so that a refused answer costs that answer alone.
    using BatchSender = std::function<void(const QList<PracticeRecord>& records)>;
    // At most this many records go in one statement.
    static constexpr int MostInOneStatement = 500;

    // The layout of the file; older files are brought up to it when opened.
    static constexpr int FileVersion = 1;
    // A record older than this is not sent any more: the server's receipts that make
    // a resend harmless are kept about as long.
    static constexpr int MaxAgeDays = 400;

    // Opens or creates the outbox file (mode 0600, never through a link). Throws
    // OutboxError when it is used by another program or cannot be written, and
    // OutboxCorrupt when it is damaged.
    explicit Outbox(const QString& path);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // A queue in memory only, for records that no file can take; it lasts as long as
    // the program runs.
    static std::unique_ptr<Outbox> inMemory();
    // Opens the file; a damaged one is renamed (kept for a look) and a new one made in
    // its place. movedTo then names the damaged file. Throws OutboxError otherwise.
    static std::unique_ptr<Outbox> openOrRenew(const QString& path, QString& movedTo);

    // The outbox file in the local data folder.
    static QString fileIn(const QString& folder);
    QString path() const { return m_path; }
    bool isInMemory() const { return m_path.isEmpty(); }

    // The file at path() is still the one this outbox writes to. When it was deleted
    // or replaced, the queue is written to a new file there (a replacement is renamed
    // and kept) and a description of what happened is returned; empty otherwise.
    // Throws OutboxError when no new file can be made (the queue stays as it was).
    QString keepFile();

    // Queues a record durably under a new receipt, stamped with the current time, and
    // returns its attempt's local key. A start begins a new attempt. A stage end with
    // attempt 0 (its start is not in this outbox) begins an attempt of its own on the
    // progress row knownProgressId (0: none, the stage end writes a whole row). Throws
    // OutboxError when it cannot be queued; everything queued before stays.
    qint64 queue(PracticeRecord record, qint64 knownProgressId = 0);
    // Queues several records as queue() does, in one transaction: all or none. Returns
    // the attempt's local key of the last.
    qint64 queueAll(QList<PracticeRecord> records, qint64 knownProgressId = 0);

    // The same by fields, as the tests of the file write them.
    qint64 queueStart(int usrLoginId, int usrDataId, int exerciseId, const QDateTime& timeIn);
    qint64 queueStageEnd(qint64 attempt, qint64 knownProgressId, int usrLoginId, int usrDataId,
                         int exerciseId, int editWords, int wrongCount, const QDateTime& timeOut);
    void queueWrongAnswer(qint64 attempt, int usrLoginId, int usrDataId, int exerciseId, int wordId,
                          int stage, const QString& input);

    struct Replay
    {
        int sent = 0;
        int refused = 0;
        bool unreachable = false; // stopped at a record the server could not take now
    };
    // Sends the queued records in order, at most one replay at a time (a nested or
    // concurrent call returns at once). Stops at the first record that meets a
    // temporary fault; a record refused for good, or too old to send, is set aside
    // and the rest go on. Throws OutboxError when a sent record cannot be taken off
    // the queue: it is sent again, under the same receipt, at the next replay. With
    // sendBatch, the wrong answers of a run go to the server together and leave the
    // queue in one transaction.
    Replay replay(const Sender& send, const BatchSender& sendBatch = {});

    // The claim of a record whose own claim the server turned away (ended, or a new
    // password since): it waits for a login of its own pupil and goes under that
    // login's claim.
    static inline const QByteArray AwaitsLogin = QByteArrayLiteral("login");
    // The pupil whose login is current (0: none), for the records that await it.
    void setCurrentPupil(int usrDataId);
    // Whether the replay would find a record to send now.
    bool hasSendable() const;

    QList<PracticeRecord> pending() const;
    bool hasPending() const;
    qint64 pendingCount() const;
    // The server's key of the attempt's progress row, 0 while it is not known.
    qint64 progressId(qint64 attempt) const;
    // Refused records not yet reported, oldest first; markReported takes one off the list.
    QList<RefusedRecord> unreportedRefusals() const;
    // Takes a reported refusal off the file.
    void markReported(qint64 seq);

private:
    class Statement;
    struct InMemory
    {
    };
    explicit Outbox(InMemory);
    void openFile();
    void openHandle(const QByteArray& name, int flags);
    void prepare();
    void migrate();
    // Whether attempts are kept that no record refers to any more (the newest aside).
    bool hasStaleAttempts();
    int userVersion();
    void run(const char* sql);
    // Runs a unit of work in one transaction; rolls it back when anything fails.
    // Synced: the work is on the disk once it returns. Unsynced (what was sent
    // leaving the queue): safe against a crash of the program, and against a lost
    // power at worst a record sent again, which its receipt makes harmless.
    enum class Sync
    {
        Full,
        AfterSend
    };
    void inTransaction(const std::function<void()>& work, Sync sync = Sync::Full);
    void insert(PracticeRecord& record);
    // Queues a record inside the open transaction.
    void add(PracticeRecord& record, qint64 knownProgressId);
    // The queued wrong answers of first's run, from first on, in order.
    QList<PracticeRecord> runOfWrongAnswers(const PracticeRecord& first);
    // Both count into result; result.unreachable when the server could not take them now.
    void sendAll(const QList<PracticeRecord>& batch, const Sender& send,
                 const BatchSender& sendBatch, Replay& result);
    void sendOne(const PracticeRecord& record, qint64 progressId, const Sender& send,
                 Replay& result);
    void setAside(const PracticeRecord& record, const QString& error);
    // Every record under this claim waits for its pupil's next login.
    void waitForLogin(const QByteArray& claim);
    [[noreturn]] void fail(const QString& what) const;

    QString m_path; // empty: in memory
    sqlite3* m_db = nullptr;
    FileIdentity m_identity;
    bool m_replaying = false;
    int m_pupil = 0;
    // Statements prepared on m_db, by their text, while none of them is in use.
    mutable QHash<QByteArray, sqlite3_stmt*> m_prepared;
    void finalizePrepared();
    mutable std::recursive_mutex m_lock;
};
