/*
 * Runs queued jobs one after another on worker threads and brings the end of each back to the
 * interface thread. start() appends a Run, and next() takes the oldest one and gives it a thread;
 * when that thread finishes, a queued handler calls end(), which reports and moves on to the next.
 * m_current is the run whose result still counts. cancel() detaches a read from it, and the thread
 * then stays in m_abandoned until it ends.
 */
#include "desk/BackgroundJob.h"

#include "admin/AdminMessages.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

struct BackgroundJob::Run
{
    QString title;
    Work work;
    Kind kind = Reads;
    // Tells a job started without a callback from one whose context has been destroyed.
    bool hasDone = false;
    QPointer<QObject> context;
    Done done;
    // Set on the interface thread and read by the work on its own thread, hence atomic.
    std::atomic<bool> cancel{false};
    QThread* thread = nullptr;
    // Set on the worker thread before it ends, read after its end.
    bool ok = false;
    bool cancelled = false;
    QString message;
};

class BackgroundJob::Control : public JobControl
{
public:
    Control(BackgroundJob* job, std::shared_ptr<Run> run) : m_job(job), m_run(std::move(run)) {}

    void progress(int done, int total) override
    {
        if (!m_job)
            return;
        // The queued call runs later on the interface thread; by then this run may be cancelled
        // and another one current, so its late numbers are dropped.
        QMetaObject::invokeMethod(
            m_job,
            [job = m_job, run = m_run, done, total] {
                if (job && job->m_current == run)
                    emit job->progressed(done, total);
            },
            Qt::QueuedConnection);
    }
    bool cancelled() const override { return m_run->cancel.load(); }

private:
    QPointer<BackgroundJob> m_job;
    std::shared_ptr<Run> m_run;
};

BackgroundJob::BackgroundJob(const QString& configPath, QObject* parent)
    : QObject(parent), m_configPath(configPath)
{
}

BackgroundJob::~BackgroundJob()
{
    m_waiting.clear();
    if (m_current) {
        // The window closes: let the work stop at its next step and wait for it, so
        // that it never outlives what it reports to.
        m_current->cancel = true;
        m_current->thread->wait();
        delete m_current->thread;
    }
    // Cancelled reads end at their statement's deadline at the latest; a thread that
    // is still waiting then is left to the end of the program rather than held for.
    for (QThread* thread : std::as_const(m_abandoned))
        if (thread->wait(QDeadlineTimer(2000)))
            delete thread;
}

QString BackgroundJob::title() const
{
    return m_current ? m_current->title : QString();
}

void BackgroundJob::start(const QString& title, Work work, Kind kind)
{
    auto run = std::make_shared<Run>();
    run->title = title;
    run->work = std::move(work);
    run->kind = kind;
    m_waiting.append(run);
    if (!m_current)
        next();
}

void BackgroundJob::start(const QString& title, Work work, QObject* context, Done done, Kind kind)
{
    auto run = std::make_shared<Run>();
    run->title = title;
    run->work = std::move(work);
    run->kind = kind;
    run->hasDone = true;
    run->context = context;
    run->done = std::move(done);
    m_waiting.append(run);
    if (!m_current)
        next();
}

void BackgroundJob::next()
{
    if (m_waiting.isEmpty()) {
        emit idle();
        return;
    }
    const std::shared_ptr<Run> run = m_waiting.takeFirst();
    m_current = run;
    const QString configPath = m_configPath;
    run->thread = QThread::create([this, run, configPath] {
        Control control(this, run);
        try {
            run->work(control);
            run->ok = true;
        } catch (const JobCancelled&) {
            run->cancelled = true;
        } catch (const std::exception& e) {
            run->message = adminErrorText(e, configPath, run->kind == Writes);
        }
    });
    // Connected before the thread starts, or a very short job could finish unheard. cancel() has
    // already reported an abandoned run, so here just its thread is deleted.
    connect(run->thread, &QThread::finished, this, [this, run] {
        if (m_abandoned.removeOne(run->thread)) {
            run->thread->deleteLater();
            return;
        }
        run->thread->deleteLater();
        end(run, run->ok, run->cancelled, run->message);
    });
    emit started(run->title, run->kind == Reads);
    run->thread->start();
}

void BackgroundJob::end(const std::shared_ptr<Run>& run, bool ok, bool cancelled,
                        const QString& message)
{
    // Cleared before done is called, so that a job started by done begins at once; the check at
    // the end then finds m_current set and does not start a second one.
    if (m_current == run)
        m_current.reset();
    if (run->hasDone && run->context)
        run->done(ok, cancelled, message);
    emit finished(ok, cancelled, message);
    if (!m_current)
        next();
}

void BackgroundJob::cancel()
{
    QList<std::shared_ptr<Run>> dropped;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if ((*it)->kind == Reads) {
            dropped << *it;
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    // Called after the loop, because a callback may start new work and so change m_waiting.
    for (const std::shared_ptr<Run>& run : std::as_const(dropped))
        if (run->hasDone && run->context)
            run->done(false, true, QString());
    // Comes after the waiting reads are gone, since end() starts the next waiting job at once. The
    // thread is listed in m_abandoned first, so that its finish does not report the run a second
    // time.
    if (m_current && m_current->kind == Reads) {
        const std::shared_ptr<Run> run = m_current;
        run->cancel = true;
        m_abandoned.append(run->thread);
        end(run, false, true, QString());
    }
}
