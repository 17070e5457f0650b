#pragma once

#include "store/ConnectionParams.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

class Database;

// A thread with a database connection of its own, for sending queued records while
// the windows go on: a job waits for the server there, never on the user-interface
// thread. One job at a time; its result comes back on the thread that started it.
// The job must not touch a widget; every wait of its connection has a deadline.
class ReplayThread : public QObject
{
    Q_OBJECT
public:
    explicit ReplayThread(QObject* parent = nullptr);
    // Waits for a running job to end (at most its connection's deadline).
    ~ReplayThread() override;

    bool busy() const { return m_busy; }

    // Runs job on the thread's connection, made with params (a change of params
    // takes a new connection), then done with its result here. Returns false, and
    // runs nothing, while a job runs.
    template <typename Result>
    bool run(const ConnectionParams& params, std::function<Result(Database&)> job,
             std::function<void(const Result&)> done)
    {
        return start(params, [job, done](Database& db) {
            auto result = std::make_shared<Result>(job(db));
            return std::function<void()>([done, result] { done(*result); });
        });
    }

private:
    using Work = std::function<std::function<void()>(Database&)>;
    bool start(const ConnectionParams& params, Work work);

    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread
    std::unique_ptr<Database> m_db;
    ConnectionParams m_params;
    bool m_busy = false;
};
