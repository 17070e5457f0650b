#pragma once

#include <QDeadlineTimer>
#include <functional>

// Waits of the database connection. While they last, the windows paint and timers
// run, but clicks and keys wait until the end, as during any synchronous step.

// Until the socket can be read (or written), or the deadline passes: false then.
bool waitForSocket(int socket, bool forWriting, const QDeadlineTimer& deadline);

// Until the deadline passes, or earlier once done() holds.
void idleUntil(const QDeadlineTimer& deadline, const std::function<bool()>& done = {});
