#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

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

// Runs the desk's database work and long work (making sounds, a report over years) on
// a thread of its own, one at a time, so that the window keeps answering: work that
// comes while another runs waits for its turn. The work gets no widgets and opens its
// own database connection, whose every statement has a deadline. Results come back
// through finished() on the interface thread; an exception from the work becomes its
// German message (the tool's), JobCancelled an empty one.
class BackgroundJob : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<void(JobControl&)>;

    // Reading work (lists, sounds, reports) can be cancelled: the window stops
    // waiting for it at once and drops its result, while its thread ends on its own at
    // the next step or the statement's deadline. Writing work runs to its end once begun
    // (one transaction), and when it fails on refused input or on the database it says,
    // as lingotak-admin does, that nothing was stored.
    enum Kind
    {
        Reads,
        Writes
    };

    // configPath: the settings file, which a message about missing rights names.
    explicit BackgroundJob(const QString& configPath = {}, QObject* parent = nullptr);
    ~BackgroundJob() override;

    // Starts the work, or queues it behind the running one.
    void start(const QString& title, Work work, Kind kind = Reads);
    // The same, and done is called once with the work's end (see finished()), on the
    // interface thread, unless context is gone by then.
    using Done = std::function<void(bool ok, bool cancelled, const QString& message)>;
    void start(const QString& title, Work work, QObject* context, Done done, Kind kind = Reads);
    // Whether work runs or waits.
    bool isRunning() const { return m_current != nullptr; }
    // Cancelled reads whose threads have not ended yet.
    int abandonedCount() const { return int(m_abandoned.size()); }
    QString title() const;

public slots:
    // Cancels the running work when it reads, and drops the reading work that waits.
    void cancel();

signals:
    void started(const QString& title, bool cancellable);
    void progressed(int done, int total);
    // ok: the work ran through; else message is the error (empty when cancelled).
    void finished(bool ok, bool cancelled, const QString& message);
    // Nothing runs or waits any more.
    void idle();

private:
    struct Run;
    class Control;
    void next();
    void end(const std::shared_ptr<Run>& run, bool ok, bool cancelled, const QString& message);

    QString m_configPath;
    std::shared_ptr<Run> m_current;
    QList<std::shared_ptr<Run>> m_waiting;
    // Threads of cancelled work that have not ended yet.
    QList<QThread*> m_abandoned;
};
