#pragma once

#include <QString>
#ifndef Q_OS_WIN
#include <sys/types.h>
#endif

// A marker that a named program instance runs for this user on this computer: an
// exclusive lock on a file in a folder only the user can write to, or on Windows a
// named mutex of the computer that only the user may open; either way the system
// drops it when the process ends, even when it is killed. Holding it also guarantees
// that no other run of ours uses the local data of this account on this computer.
class SingleInstanceMarker
{
public:
    enum class State
    {
        Held,          // this instance holds the marker
        HeldElsewhere, // another process holds it
        Unsafe,        // it could not be taken safely; problem() says why
    };

    // folder: where the marker file lives; empty for the user's own place (see lockFolder).
    // On Windows a folder only gives the mutex a name of its own.
    explicit SingleInstanceMarker(const QString& name, const QString& folder = {});
    ~SingleInstanceMarker();
    SingleInstanceMarker(const SingleInstanceMarker&) = delete;
    SingleInstanceMarker& operator=(const SingleInstanceMarker&) = delete;

    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }
    bool alreadyExists() const { return m_state == State::HeldElsewhere; }
    // Why the marker is unsafe (German, for the user), empty otherwise.
    QString problem() const { return m_problem; }

    // The folder of the marker: $XDG_RUNTIME_DIR when it is a private folder of this
    // user, else <tmpParent>/lingotak-<uid>, made 0700 when missing. Sets problem and
    // returns an empty string when neither is private to the user.
#ifndef Q_OS_WIN
    static QString lockFolder(const QString& runtimeDir, const QString& tmpParent, uid_t uid,
                              QString& problem);
#endif

private:
    void take(const QString& folder, const QString& name);

#ifdef Q_OS_WIN
    void* m_mutex = nullptr;
#else
    int m_fd = -1;
#endif
    State m_state = State::Unsafe;
    QString m_problem;
};
