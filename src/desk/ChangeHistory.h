#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class Database;

// The desk's own changes while it is open, newest last, each with what takes it back
// where that is possible (a withdrawal by a restore, a deactivation by activating the
// same accounts, a class move by the move back, new passwords by the earlier ones). New
// accounts and a deleted pupil have no way back.
class ChangeHistory : public QObject
{
    Q_OBJECT
public:
    using Undo = std::function<void(Database&)>;

    struct Change
    {
        int id = 0;
        QDateTime at;
        QString text;
        Undo undo; // empty: cannot be taken back
        bool undone = false;
        bool canUndo() const { return undo && !undone; }
    };

    // At most this many changes are kept; older ones drop out.
    static constexpr int Kept = 30;

    explicit ChangeHistory(QObject* parent = nullptr) : QObject(parent) {}

    void add(const QString& text, Undo undo = {});
    const QList<Change>& changes() const { return m_changes; }
    // The newest change that can still be taken back, or nullptr.
    const Change* lastUndoable() const;
    const Change* find(int id) const;
    // Marks the change as taken back (after its undo ran through).
    void markUndone(int id);

signals:
    void changed();

private:
    QList<Change> m_changes;
    int m_nextId = 1;
};
