#pragma once

#include <QDeadlineTimer>
#include <functional>

// The waits of the database connection. On the user-interface thread the windows
// paint and take keys meanwhile (a statement's wait never holds typing for long),
// while clicks, acting keys and closes are held back until the wait ends: nothing
// the pupil starts can run nested on the busy connection.

// Until the socket can be read (or written), or the deadline passes: false then.
bool waitForSocket(int socket, bool forWriting, const QDeadlineTimer& deadline);

// Until the deadline passes, or earlier once done() holds.
void idleUntil(const QDeadlineTimer& deadline, const std::function<bool()>& done = {});
