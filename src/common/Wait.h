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
