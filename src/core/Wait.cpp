#include "core/Wait.h"

#include "platform/SocketPoll.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>
#include <vector>

namespace {

// Answers on a healthy link come within milliseconds. Until this long a socket wait
// blocks, as any synchronous step does, so that no timer or queued call runs nested
// inside an ordinary statement; it stays well below what a pupil notices.
constexpr int QuickPollMs = 100;
// A done() condition is looked at this often.
constexpr int CheckMs = 10;

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(24 * 3600 * 1000)));
}

QEventLoop::ProcessEventsFlags flagsOf(WaitPolicy policy)
{
    return policy == WaitPolicy::PaintingOnly ? QEventLoop::ExcludeUserInputEvents
                                              : QEventLoop::AllEvents;
}

bool pollOnce(int socket, bool forWriting, int timeoutMs)
{
    // Errors and hang-ups count as ready: reading then reports them.
    return pollSocket(socket, forWriting, timeoutMs) != 0;
}

// Runs the message queue until ready() or the deadline; wakes at least every stepMs.
void processUntil(const QDeadlineTimer& deadline, WaitPolicy policy,
                  const std::function<bool()>& ready, int stepMs)
{
    QTimer wake; // ends the wait for events at the next look
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!deadline.hasExpired() && !ready()) {
        if (!wake.isActive())
            wake.start(qMax(1, qMin(stepMs, remainingMs(deadline))));
        QCoreApplication::processEvents(flagsOf(policy) | QEventLoop::WaitForMoreEvents);
    }
}

void exitOnceBackInMessageLoop()
{
    const int level = QThread::currentThread()->loopLevel();
    if (level == 0)
        return;
    if (level > 1) {
        // A modal box runs its own loop; ending now would take it away unanswered.
        QTimer::singleShot(50, QCoreApplication::instance(), &exitOnceBackInMessageLoop);
        return;
    }
    // exit(), not quit(): quit() first asks every window to close.
    QCoreApplication::exit(0);
}

} // namespace

bool waitRunsEventLoop()
{
    // Where no event loop can run (no application, another thread), a wait blocks.
    return QCoreApplication::instance() && QAbstractEventDispatcher::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool waitUntil(const QDeadlineTimer& deadline, WaitPolicy policy, const std::function<bool()>& done)
{
    const auto ready = [&] { return done && done(); };
    if (!waitRunsEventLoop()) {
        while (!deadline.hasExpired() && !ready())
            QThread::msleep(
                ulong(done ? qMin(CheckMs, remainingMs(deadline)) : remainingMs(deadline)));
        return ready();
    }
    processUntil(deadline, policy, ready, done ? CheckMs : remainingMs(deadline));
    return ready();
}

bool waitForSocket(int socket, bool forWriting, const QDeadlineTimer& deadline, WaitPolicy policy)
{
    if (socket < 0)
        return true; // no socket: the caller's next call reports the broken connection
    if (pollOnce(socket, forWriting, qMin(QuickPollMs, remainingMs(deadline))))
        return true;
    if (deadline.hasExpired())
        return false;
    if (!waitRunsEventLoop())
        return pollOnce(socket, forWriting, remainingMs(deadline));

    QSocketNotifier notifier(qintptr(socket),
                             forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
    bool ready = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        ready = true;
        notifier.setEnabled(false);
    });
    processUntil(
        deadline, policy, [&] { return ready; }, remainingMs(deadline));
    return ready || pollOnce(socket, forWriting, 0);
}

void processMessages(WaitPolicy policy)
{
    QCoreApplication::processEvents(flagsOf(policy));
}

void runAside(const std::function<void()>& work, const QDeadlineTimer& deadline, WaitPolicy policy)
{
    std::exception_ptr error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    thread->start();
    waitUntil(deadline, policy, [&] { return thread->isFinished(); });
    // The work keeps its own deadlines and ends by itself; it uses this frame.
    thread->wait();
    if (error)
        std::rethrow_exception(error);
}

void terminateApplication()
{
    QTimer::singleShot(0, QCoreApplication::instance(), &exitOnceBackInMessageLoop);
}
