#pragma once

#include <functional>

// Lets the window message queue run once (timers, clicks, painting, posted closes).
void processMessages();
// Processes messages until done() holds. Handlers may run nested inside the wait.
void waitUntil(const std::function<bool()>& done);
