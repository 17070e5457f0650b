#include "store/SocketWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <poll.h>

namespace {

// Answers on a healthy link come within milliseconds. Until this long the wait
// blocks, as any synchronous step does, so that no timer or queued call runs nested
// inside an ordinary statement; only a wait beyond it lets the window paint.
constexpr int QuickPollMs = 500;

// Where no event loop can run (no application, another thread), the wait blocks.
bool canProcessEvents()
{
    return QCoreApplication::instance() && QAbstractEventDispatcher::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(24 * 3600 * 1000)));
}

bool pollOnce(int socket, bool forWriting, int timeoutMs)
{
    pollfd p{socket, short(forWriting ? POLLOUT : POLLIN), 0};
    int result;
    do {
        result = poll(&p, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    // Errors and hang-ups count as ready: reading then reports them.
    return result != 0;
}

} // namespace

bool waitForSocket(int socket, bool forWriting, const QDeadlineTimer& deadline)
{
    if (socket < 0)
        return true; // no socket: the caller's next call reports the broken connection
    if (pollOnce(socket, forWriting, qMin(QuickPollMs, remainingMs(deadline))))
        return true;
    if (deadline.hasExpired())
        return false;
    if (!canProcessEvents())
        return pollOnce(socket, forWriting, remainingMs(deadline));

    QSocketNotifier notifier(qintptr(socket),
                             forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
    bool ready = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        ready = true;
        notifier.setEnabled(false);
    });
    QTimer wake; // ends the wait for events at the deadline
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!ready && !deadline.hasExpired()) {
        if (!wake.isActive())
            wake.start(qMax(1, remainingMs(deadline)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    return ready || pollOnce(socket, forWriting, 0);
}

void idleUntil(const QDeadlineTimer& deadline, const std::function<bool()>& done)
{
    // A done() condition is looked at every few milliseconds.
    constexpr int CheckMs = 10;
    const bool events = canProcessEvents();
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!deadline.hasExpired() && !(done && done())) {
        const int step = done ? qMin(CheckMs, remainingMs(deadline)) : remainingMs(deadline);
        if (!events) {
            QThread::msleep(ulong(step));
            continue;
        }
        wake.start(qMax(1, step));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
}
