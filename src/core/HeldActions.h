#pragma once

#include <functional>

class QObject;

// While one lives on the application's thread, the pupil's actions are held back:
// clicks, the keys that act (Enter, Escape, and every key outside a text field) and
// the window's close button. Typing into a text field, moving the mouse and painting
// go on, until the first action is held: from then on every key is held as well, so
// that letters typed after a held Enter come after it, never before. Once the last
// hold ends, everything held is delivered in the order it came; what the pupil does
// before that delivery is over waits behind it.
//
// The hold covers the event loop it is made in: a modal box opened meanwhile runs a
// loop of its own and takes its clicks and keys as usual. A wait that must not be
// entered again (a statement on the program's one connection) holds the actions this
// way while it lets input through.
class HeldActions
{
public:
    HeldActions();
    ~HeldActions();
    HeldActions(const HeldActions&) = delete;
    HeldActions& operator=(const HeldActions&) = delete;

    // Whether actions are held right now, and how many wait to be delivered.
    static bool active();
    static int waiting();
    // Drops what waits for target and was held before this call: target has moved on
    // (the trainer's answer field asks the next word), and what was typed for its old
    // task must not land in the new one.
    static void startOver(QObject* target);
    // Called on the application's thread whenever an action is held (a notice may
    // tell the pupil why nothing happens yet); empty for none.
    static void setOnHeld(std::function<void()> onHeld);
    // Which targets' actions are never held (the program's own exit while the
    // connection is still being made); empty for none.
    static void setLetThrough(std::function<bool(const QObject* target)> letThrough);

private:
    bool m_counted = false;
};
