/*
 * Passes a widget's key presses to a handler by way of an event filter. The handler runs inside
 * guarded(), so its errors end in the error report and not in Qt's event loop.
 */
#include "common/KeyPresses.h"

#include "common/ErrorReport.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace {

class KeyRouter : public QObject
{
public:
    // The field becomes the parent and deletes the router along with itself.
    KeyRouter(QWidget* field, std::function<bool(QKeyEvent*)> handler)
        : QObject(field), m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // This value stands if the handler throws, because the assignment is then not reached:
        // Enter is swallowed, while another key goes on to the field.
        bool consumed = isEnterKey(key);
        guarded([&] { consumed = m_handler(key); })();
        return consumed;
    }

private:
    std::function<bool(QKeyEvent*)> m_handler;
};

} // namespace

bool isEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void routeKeyPresses(QWidget* field, std::function<bool(QKeyEvent*)> handler)
{
    // A second call for the same field adds a filter and does not replace the first; Qt asks the
    // newest one first.
    field->installEventFilter(new KeyRouter(field, std::move(handler)));
}
