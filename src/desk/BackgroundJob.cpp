#include "desk/BackgroundJob.h"

#include "admin/AdminError.h"
#include "errors/ErrorText.h"
#include "store/DbError.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

class BackgroundJob::Control : public JobControl
{
public:
    explicit Control(BackgroundJob* job) : m_job(job), m_cancel(job->m_cancel) {}

    void progress(int done, int total) override
    {
        QMetaObject::invokeMethod(
            m_job,
            [job = m_job, done, total] {
                if (job)
                    emit job->progressed(done, total);
            },
            Qt::QueuedConnection);
    }
    bool cancelled() const override { return m_cancel.load(); }

private:
    QPointer<BackgroundJob> m_job;
    std::atomic<bool>& m_cancel;
};

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob()
{
    if (m_thread) {
        // The window closes: let the work stop at its next step and wait for it, so
        // that it never outlives what it reports to.
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

bool BackgroundJob::start(const QString& title, Work work, Kind kind)
{
    if (m_thread)
        return false;
    m_cancel = false;
    m_title = title;
    auto outcome = std::make_shared<std::pair<int, QString>>(0, QString());
    const QString nothingStored =
        kind == Writes ? QStringLiteral("\nEs wurde nichts gespeichert.") : QString();
    m_thread = QThread::create([this, work = std::move(work), outcome, nothingStored] {
        Control control(this);
        try {
            work(control);
        } catch (const JobCancelled&) {
            outcome->first = 2;
        } catch (const InputRejected& e) {
            outcome->first = 1;
            outcome->second = e.problems().join(u'\n') + nothingStored;
        } catch (const DbCommitUnknownError& e) {
            // The answer to COMMIT was lost and the check could not tell whether the
            // change is stored: that shows after "Neu laden".
            outcome->first = 1;
            outcome->second =
                standardErrorText(e) +
                (nothingStored.isEmpty()
                     ? QString()
                     : QStringLiteral("\nOb die Änderung gespeichert wurde, zeigt die Liste "
                                      "nach „Neu laden“; Zugangskarten werden aufbewahrt."));
        } catch (const DbError& e) {
            outcome->first = 1;
            outcome->second = standardErrorText(e) + nothingStored;
        } catch (const std::exception& e) {
            outcome->first = 1;
            outcome->second = standardErrorText(e);
        }
    });
    connect(m_thread, &QThread::finished, this, [this, outcome] {
        m_thread->deleteLater();
        m_thread = nullptr;
        emit finished(outcome->first == 0, outcome->first == 2, outcome->second);
    });
    emit started(title, kind == Reads);
    m_thread->start();
    return true;
}

void BackgroundJob::cancel()
{
    m_cancel = true;
}

bool BackgroundJob::start(const QString& title, Work work, QObject* context, Done done, Kind kind)
{
    if (isRunning())
        return false;
    // Lives as long as this one work: it carries the connection to finished().
    auto* once = new QObject(context);
    connect(this, &BackgroundJob::finished, once,
            [once, done = std::move(done)](bool ok, bool cancelled, const QString& message) {
                once->deleteLater();
                done(ok, cancelled, message);
            });
    if (!start(title, std::move(work), kind)) {
        delete once;
        return false;
    }
    return true;
}
