#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QThread;

// What a piece of long work sees of its runner: it reports its progress and asks,
// between steps, whether the teacher has cancelled. Both may be called from the
// worker thread.
class JobControl
{
public:
    virtual ~JobControl() = default;
    virtual void progress(int done, int total) = 0;
    virtual bool cancelled() const = 0;
};

// The job ended early because the teacher cancelled it.
struct JobCancelled
{
};

// Runs one piece of long work (making sounds, a report over years) on a thread of its
// own, so that the window keeps answering. The work gets no widgets and opens its own
// database connection. Results come back through finished() on the interface thread;
// an exception from the work becomes its German message, JobCancelled an empty one.
class BackgroundJob : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(JobControl&)>;

    // Reading work (sounds, reports) can be cancelled between its steps. Writing work
    // runs to its end once begun (one transaction), and when it fails on refused input
    // or on the database it says, as lingotak-admin does, that nothing was stored.
    enum Kind
    {
        Reads,
        Writes
    };

    explicit BackgroundJob(QObject* parent = nullptr);
    ~BackgroundJob() override;

    // Starts the work unless one runs already; returns whether it started.
    bool start(const QString& title, Work work, Kind kind = Reads);
    // The same, and done is called once with the work's end (see finished()), on the
    // interface thread, unless context is gone by then.
    using Done = std::function<void(bool ok, bool cancelled, const QString& message)>;
    bool start(const QString& title, Work work, QObject* context, Done done, Kind kind = Reads);
    bool isRunning() const { return m_thread != nullptr; }
    QString title() const { return m_title; }

public slots:
    void cancel();

signals:
    void started(const QString& title, bool cancellable);
    void progressed(int done, int total);
    // ok: the work ran through; else message is the error (empty when cancelled).
    void finished(bool ok, bool cancelled, const QString& message);

private:
    class Control;
    QThread* m_thread = nullptr;
    QString m_title;
    std::atomic<bool> m_cancel{false};
};
