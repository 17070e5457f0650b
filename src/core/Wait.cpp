#include "core/Wait.h"

#include "platform/SocketPoll.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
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

// Where no event loop can run (no application, another thread), a wait blocks.
bool canProcessEvents()
{
    return QCoreApplication::instance() && QAbstractEventDispatcher::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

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

// The actions held back while a HeldActions lives.
class ActionHold : public QObject
{
public:
    static ActionHold& instance()
    {
        static ActionHold* hold = new ActionHold;
        return *hold;
    }

    void enter()
    {
        // A hold covers the loop it is made in. A box opened later runs a loop of its
        // own, and takes its clicks there, unless a hold is made inside it in turn.
        m_levels.push_back(QThread::currentThread()->loopLevel());
        if (m_levels.size() == 1)
            QCoreApplication::instance()->installEventFilter(this);
    }

    void leave()
    {
        m_levels.pop_back();
        if (!m_levels.empty())
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        std::vector<Held> held;
        held.swap(m_held);
        for (Held& h : held)
            if (h.target)
                QCoreApplication::postEvent(h.target, h.event.release());
    }

    int depth() const { return int(m_levels.size()); }
    int waiting() const { return int(m_held.size()); }
    std::function<void()> onHeld;
    std::function<bool(const QObject*)> letThrough;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (QThread::currentThread()->loopLevel() > m_levels.back() || !holds(target, event) ||
            (letThrough && letThrough(target)))
            return false;
        m_held.push_back({target, std::unique_ptr<QEvent>(event->clone())});
        // A window system close not taken now is asked again when it is delivered.
        event->ignore();
        if (onHeld)
            onHeld();
        return true;
    }

private:
    struct Held
    {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };

    static bool isTextField(const QObject* target)
    {
        return target->inherits("QLineEdit") || target->inherits("QTextEdit") ||
               target->inherits("QPlainTextEdit") || target->inherits("QAbstractSpinBox");
    }

    static bool holds(const QObject* target, const QEvent* event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return target->isWidgetType();
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (!target->isWidgetType())
                return false;
            const int key = static_cast<const QKeyEvent*>(event)->key();
            const bool acts =
                key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
            return acts || !isTextField(target);
        }
        case QEvent::Close:
            // The window system's close, before any window has seen it.
            return target->isWindowType() && event->spontaneous();
        default:
            return false;
        }
    }

    std::vector<int> m_levels; // the loop of each hold, outermost first
    std::vector<Held> m_held;
};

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

bool waitUntil(const QDeadlineTimer& deadline, WaitPolicy policy, const std::function<bool()>& done)
{
    const auto ready = [&] { return done && done(); };
    if (!canProcessEvents()) {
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
    if (!canProcessEvents())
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

HeldActions::HeldActions()
{
    if (!canProcessEvents())
        return;
    m_counted = true;
    ActionHold::instance().enter();
}

HeldActions::~HeldActions()
{
    if (m_counted)
        ActionHold::instance().leave();
}

bool HeldActions::active()
{
    return canProcessEvents() && ActionHold::instance().depth() > 0;
}

int HeldActions::waiting()
{
    return canProcessEvents() ? ActionHold::instance().waiting() : 0;
}

void HeldActions::setOnHeld(std::function<void()> onHeld)
{
    ActionHold::instance().onHeld = std::move(onHeld);
}

void HeldActions::setLetThrough(std::function<bool(const QObject* target)> letThrough)
{
    ActionHold::instance().letThrough = std::move(letThrough);
}
