/*
 * Keeps a short list of changes in the order they were added and hands out pointers into it, which
 * must not be kept past the next add().
 */
#include "desk/ChangeHistory.h"

void ChangeHistory::add(const QString& text, Undo undo)
{
    // Ids keep counting and are not reused when old entries drop out, so the id of a dropped
    // change finds nothing.
    m_changes.append({m_nextId++, QDateTime::currentDateTime(), text, std::move(undo), false});
    while (m_changes.size() > Kept)
        m_changes.removeFirst();
    emit changed();
}

const ChangeHistory::Change* ChangeHistory::lastUndoable() const
{
    for (auto it = m_changes.crbegin(); it != m_changes.crend(); ++it)
        if (it->canUndo())
            return &*it;
    return nullptr;
}

const ChangeHistory::Change* ChangeHistory::find(int id) const
{
    for (const Change& c : m_changes)
        if (c.id == id)
            return &c;
    return nullptr;
}

void ChangeHistory::markUndone(int id)
{
    for (Change& c : m_changes)
        if (c.id == id) {
            c.undone = true;
            emit changed();
            return;
        }
}
