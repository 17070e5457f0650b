#pragma once

#include "exercise/RecordQueue.h"

#include <QObject>
#include <QTimer>

class Database;
class ReplayThread;

// Decides when and where the queued records are sent, in order.
//
// While the server answers, they go at once on the program's connection, and a
// refusal that passes by itself (a standby, a full disk, a deadlock) is handed back
// at once rather than waited out there, as is a lost link for records the file
// keeps: the records then go on a thread of their own with its own connection, so
// that the windows never wait for them, at the next record and after pauses that
// grow from five seconds to two minutes while the server stays away. Records that
// only memory holds get a new link at once, since the pupil hears of them.
class RecordSender : public QObject
{
    Q_OBJECT
public:
    RecordSender(Database& db, RecordQueue& queue, QObject* parent = nullptr);
    // Waits for the thread aside to end its send.
    ~RecordSender() override;

    // Sends what waits: on the program's connection while the server answers, else
    // aside. Never throws.
    void flush();
    // Sends what waits aside, from a fresh first pause.
    void sendAside();

    bool serverAway() const { return m_away; }
    int retryPauseMs() const { return m_pauseMs; }
    // A send runs on the program's connection, or aside: the queues are in use.
    bool sendingInPlace() const { return m_inPlace; }
    bool sendingAside() const;

    // First pause between two tries while records wait; it doubles up to the second.
    static constexpr int RetryIntervalMs = 5000;
    static constexpr int MaxRetryIntervalMs = 120000;
    // At most this many waiting records are sent on the program's connection at once;
    // a longer queue goes aside.
    static constexpr int MostSentInPlace = 10;

signals:
    // After every try: the queues may hold fewer records, or refusals to report.
    void tried(bool serverAnswered, bool outboxFailed);

private:
    void runAside(bool byTimer);
    void settle(const RecordQueue::Outcome& outcome, bool byTimer);
    RecordQueue::Outcome sendOn(Database& db);

    Database& m_db;
    RecordQueue& m_queue;
    ReplayThread* m_thread = nullptr; // made at the first send aside
    QTimer m_retry;
    int m_pauseMs = RetryIntervalMs; // before the next try while the server is away
    bool m_away = false;
    bool m_againAfterAside = false; // a record came while the send aside ran
    bool m_inPlace = false;
};
