#pragma once

#include "exercise/Outbox.h"
#include "trainer/Trainer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class Database;
class ReplayThread;
struct Session;

// The one path of the trainer's progress records: each record is queued first and
// then sent with everything that waits before it, in order.
//
// The queue is the outbox file when there is one. A record the file cannot take (a
// full disk), and every record when there is no file, waits in a queue in memory for
// as long as the program runs, behind what waits in the file.
//
// While the server answers, a record is sent at once on the program's connection.
// Once it does not (a lost link or another passing fault), the records wait and are
// sent on a thread of their own with its own connection, so that the windows never
// wait for them: at the next record, and after pauses that grow from five seconds
// to two minutes while the server stays away.
//
// A record the server refuses for good is set aside and written once to the error
// log; one from memory also shows the pupil's message. A record that could be neither
// queued in the file nor sent shows the pupil's message, once per exercise.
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
    // on the replay's own thread; reports what was refused for good. Never throws.
    void flush();
    // Sends what waits on the replay's own thread (the program's start).
    void replaySoon();
    // A pupil has logged in: records that waited for this pupil's login (their own
    // claim was turned away) go under the login's claim, and the rest go now too.
    void pupilLoggedIn(int usrDataId);

    // The outbox file; the queue in memory when there is none.
    Outbox& outbox() { return m_file ? *m_file : *m_memory; }
    bool hasPending() const;
    // Records that no file holds, only this run's memory: lost when the program ends
    // before the server takes them.
    qint64 onlyInMemory() const;
    // Whether a replay would find something to send now.
    bool hasSendable() const;
    qint64 queuedCount() const;
    // The server did not take the last try; records wait for the next one.
    bool serverAway() const { return m_away; }
    // The pause before the next try while the server is away.
    int retryPauseMs() const { return m_pauseMs; }

    // First pause between two tries while records wait; it doubles up to the second.
    static constexpr int RetryIntervalMs = 5000;
    static constexpr int MaxRetryIntervalMs = 120000;
    // At most this many waiting records are sent on the program's connection at once;
    // a longer queue goes on the replay's thread.
    static constexpr int MostSentInPlace = 10;
    // error_report number of a practice record the server refused for good.
    static constexpr int RefusedErrorNumber = 300;
    // error_report number of a fault of the outbox file itself.
    static constexpr int OutboxErrorNumber = 301;

private:
    struct Outcome
    {
        int sent = 0;
        int refused = 0;
        bool unreachable = false;
        bool outboxFailed = false;
    };

    void add(Session& s, PracticeRecord record, const QString& message);
    // Records of one kind, queued together.
    void add(Session& s, QList<PracticeRecord> records, const QString& message);
    qint64 queueIn(Outbox& box, const Session& s, QList<PracticeRecord> records);
    // Sends both queues in order on db; safe on any thread, touches no widget.
    Outcome replayOn(Database& db);
    void settle(const Outcome& outcome, bool byTimer);
    void runInBackground(bool byTimer);
    void learnRunningKey();
    void keepFile();
    void reportRefusals();
    void reportRefusalsOf(Outbox& box, bool showMessage);
    void showOnce(const QString& message);
    static QString messageFor(PracticeRecord::Kind kind);

    Database& m_db;
    std::unique_ptr<Outbox> m_file;
    std::unique_ptr<Outbox> m_memory;
    ReplayThread* m_thread = nullptr; // made at the first replay aside
    QTimer m_retry;
    Session* m_session = nullptr;    // of the last record; its running key is kept up to date
    Outbox* m_attemptBox = nullptr;  // the queue of the session's running attempt
    qint64 m_runningAttempt = 0;     // its key in that queue, 0 when none
    int m_pauseMs = RetryIntervalMs; // before the next try while the server is away
    bool m_away = false;
    bool m_againAfterReplay = false; // a record came while the replay ran
    bool m_messageShown = false;     // in this exercise
    bool m_flushing = false;
    bool m_errorLogFailed = false;
    QStringList m_fileReports; // what keepFile found, for the error log
};
