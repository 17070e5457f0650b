#include "core/HeldActions.h"

#include "core/Wait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <memory>
#include <vector>

namespace {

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
    return waitRunsEventLoop() && ActionHold::instance().depth() > 0;
}

int HeldActions::waiting()
{
    return waitRunsEventLoop() ? ActionHold::instance().waiting() : 0;
}

void HeldActions::setOnHeld(std::function<void()> onHeld)
{
    ActionHold::instance().onHeld = std::move(onHeld);
}

void HeldActions::setLetThrough(std::function<bool(const QObject* target)> letThrough)
{
    ActionHold::instance().letThrough = std::move(letThrough);
}
