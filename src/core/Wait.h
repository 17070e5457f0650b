#pragma once

#include <functional>

// Lets the window message queue run once (timers, clicks, painting, posted closes).
void processMessages();
// Processes messages until done() holds. Handlers may run nested inside the wait.
void waitUntil(const std::function<bool()>& done);

// Tells the application to end: once every running handler has finished and no
// modal box is open, the message loop stops. No window's close handling runs.
// Without a running message loop (tests driving handlers) it does nothing.
void terminateApplication();

// Runs work on a thread of its own and waits for it here while the windows keep
// painting and their timers and posted events run; clicks and keys wait until
// work is done. An error of work is thrown again here. work must not touch any
// widget and must end by itself (every wait of its own has a deadline).
void runAside(const std::function<void()>& work);
