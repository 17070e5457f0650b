#include "core/HeldActions.h"

#include "core/Wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <memory>

namespace {

// What the pupil did while a HeldActions lived, kept until it can be delivered. Each
// event loop (the main window's, a modal window's) keeps its own order: what waits in
// one never holds back another.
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
        m_levels.push_back(loopLevel());
        watch(true);
    }

    void leave()
    {
        const int level = m_levels.back();
        m_levels.pop_back();
        if (holdsAt(level))
            return;
        if (m_waiting.empty())
            watch(false);
        else
            QCoreApplication::postEvent(this, new QEvent(DeliverEvent));
    }

    bool holding() const { return !m_levels.empty(); }
    int waiting() const { return int(m_waiting.size()); }

    void startOver(const QObject* target)
    {
        std::erase_if(m_waiting, [target](const Held& h) { return h.target == target; });
        if (!holding() && m_waiting.empty())
            watch(false);
    }

    std::function<void()> onHeld;
    std::function<bool(const QObject*)> letThrough;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != DeliverEvent)
            return QObject::event(event);
        deliver();
        return true;
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event == m_sending)
            return false;
        const int level = loopLevel();
        const bool holdingHere = holdsAt(level);
        if (!holdingHere && !waitsAt(level))
            return false;
        // Once something waits here, every key waits behind it; before that, typing
        // into a text field goes on.
        if (!acts(target, event) && !(isKey(target, event) && waitsAt(level)))
            return false;
        if (letThrough && letThrough(target))
            return false;
        m_waiting.push_back({target, level, std::unique_ptr<QEvent>(event->clone())});
        // A window system close not taken now is asked again when it is delivered.
        event->ignore();
        if (holdingHere && onHeld)
            onHeld();
        return true;
    }

private:
    static constexpr QEvent::Type DeliverEvent = QEvent::Type(QEvent::User + 417);
    static constexpr int RetryMs = 20;

    struct Held
    {
        QPointer<QObject> target;
        int level;
        std::unique_ptr<QEvent> event;
    };

    static int loopLevel() { return QThread::currentThread()->loopLevel(); }

    // Whether a hold covers the loop at level (the innermost hold's loop; a deeper
    // one is a box opened meanwhile).
    bool holdsAt(int level) const { return !m_levels.empty() && m_levels.back() >= level; }

    bool waitsAt(int level) const
    {
        for (const Held& h : m_waiting)
            if (h.level == level)
                return true;
        return false;
    }

    void watch(bool on)
    {
        if (on == m_watching)
            return;
        m_watching = on;
        if (on)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
    }

    // Sends what waits for this loop, and what waits for loops that have ended, in
    // its order. Not again while it runs for this loop: an action it delivers may wait
    // (a statement), and what came after that action comes after it has ended.
    void deliver()
    {
        const int level = loopLevel();
        if (holdsAt(level) || m_delivering.contains(level))
            return;
        m_delivering.insert(level);
        while (!holdsAt(level)) {
            const auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                                           [level](const Held& h) { return h.level >= level; });
            if (next == m_waiting.end())
                break;
            Held held = std::move(*next);
            m_waiting.erase(next);
            if (!held.target)
                continue;
            m_sending = held.event.get();
            QCoreApplication::sendEvent(held.target, held.event.get());
            m_sending = nullptr;
        }
        m_delivering.remove(level);
        if (!holding() && m_waiting.empty())
            watch(false);
        else if (!holding() && m_delivering.isEmpty())
            // What waits for a loop below this one (a box opened before the delivery
            // came) goes once that loop runs again.
            QTimer::singleShot(RetryMs, this, [this] { deliver(); });
    }

    static bool isTextField(const QObject* target)
    {
        return target->inherits("QLineEdit") || target->inherits("QTextEdit") ||
               target->inherits("QPlainTextEdit") || target->inherits("QAbstractSpinBox");
    }

    static bool isKey(const QObject* target, const QEvent* event)
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            return target->isWidgetType();
        default:
            return false;
        }
    }

    // The pupil's actions: what is held even while nothing waits.
    static bool acts(const QObject* target, const QEvent* event)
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
            const bool acting =
                key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
            return acting || !isTextField(target);
        }
        case QEvent::Close:
            // The window system's close, before any window has seen it.
            return target->isWindowType() && event->spontaneous();
        default:
            return false;
        }
    }

    std::vector<int> m_levels; // the loop of each hold, outermost first
    std::deque<Held> m_waiting;
    QSet<int> m_delivering; // the loops whose waiting actions are being sent
    const QEvent* m_sending = nullptr;
    bool m_watching = false;
};

} // namespace

HeldActions::HeldActions()
{
    if (!waitRunsEventLoop())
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
    return waitRunsEventLoop() && ActionHold::instance().holding();
}

int HeldActions::waiting()
{
    return waitRunsEventLoop() ? ActionHold::instance().waiting() : 0;
}

void HeldActions::startOver(QObject* target)
{
    if (waitRunsEventLoop())
        ActionHold::instance().startOver(target);
}

void HeldActions::setOnHeld(std::function<void()> onHeld)
{
    ActionHold::instance().onHeld = std::move(onHeld);
}

void HeldActions::setLetThrough(std::function<bool(const QObject* target)> letThrough)
{
    ActionHold::instance().letThrough = std::move(letThrough);
}
