#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class Database;
class Outbox;
struct PracticeRecord;
struct Session;

// The progress records of the trainer, sent through the local outbox: each record is
// queued first and then sent with everything that waits before it, in order. While
// the database is out of reach the records wait and the trainer goes on; they are sent
// at the next record, every few seconds and at the next start. The Part's messages
// appear only for a record that cannot even be queued, at most once per run; a record
// the server refuses for good is set aside and written once to the error log.
class PracticeRecords : public QObject
{
    Q_OBJECT
public:
    PracticeRecords(Database& db, std::unique_ptr<Outbox> outbox, QObject* parent = nullptr);
    ~PracticeRecords() override;

    void start(Session& s, int exerciseId);
    void stageEnd(Session& s, int editWords, int wrongCount);
    void wrongAnswer(const Session& s, int exerciseId, int wordId, int stage, const QString& input);

    // Sends what waits and reports what was refused for good. Never throws.
    void flush();

    Outbox& outbox() { return *m_outbox; }

    // Pause between two tries while records wait.
    static constexpr int RetryIntervalMs = 5000;
    // After the server was out of reach, a try first checks within this time that
    // its port accepts connections at all, so the trainer does not wait for the
    // database's deadline at every record while the server is down.
    static constexpr int ProbeTimeoutMs = 500;
    // error_report number of a practice record the server refused for good.
    static constexpr int RefusedErrorNumber = 300;

private:
    qint64 send(const PracticeRecord& record, qint64 progressId);
    // A record that could not be queued: sent at once when nothing waits before it;
    // otherwise, or when that fails, the Part's message (once per run).
    void notQueued(const std::function<void()>& sendDirectly, const QString& message);
    void reportRefusals();
    bool serverAccepts() const;
    // The server's key of the attempt's progress row, 0 while it is not known.
    qint64 knownProgressId(qint64 attempt) const;

    Database& m_db;
    std::unique_ptr<Outbox> m_outbox;
    QTimer m_retry;
    bool m_messageShown = false;
    bool m_flushing = false;
    bool m_serverAway = false; // the last try stopped at a server out of reach
    bool m_errorLogFailed = false;
};
