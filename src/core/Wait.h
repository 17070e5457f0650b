#pragma once

#include <QDeadlineTimer>
#include <functional>

// Every wait of the program on something outside it (the server, a sound, a mail, a
// moment of time) goes through here, with a deadline and one of two policies for what
// the windows may do meanwhile. On another thread than the application's, or without
// an event loop, a wait simply blocks until it ends.
enum class WaitPolicy
{
    // The windows paint, timers and queued calls run; clicks and keys wait until the
    // end. Only for waits known to be short.
    PaintingOnly,
    // Clicks and keys are handled as well, nested inside the wait. For waits whose
    // caller is safe against what they start, or that hold the actions back (see
    // core/HeldActions.h) while typing goes on.
    PaintingAndInput,
};

// Processes messages until done() holds or the deadline passes, and returns whether
// done() holds. Without done() it waits for the deadline.
bool waitUntil(const QDeadlineTimer& deadline, WaitPolicy policy,
               const std::function<bool()>& done = {});

// Until the socket can be read (or written), or the deadline passes: false then.
// A short first look blocks, so that an answer that comes at once lets nothing run
// nested inside the caller.
bool waitForSocket(int socket, bool forWriting, const QDeadlineTimer& deadline, WaitPolicy policy);

// Whether a wait on this thread runs the event loop (the application's thread, with
// its event loop); elsewhere a wait blocks.
bool waitRunsEventLoop();

// Lets the window message queue run once.
void processMessages(WaitPolicy policy = WaitPolicy::PaintingAndInput);

// Runs work on a thread of its own and waits here until it has ended. work must not
// touch any widget and must end by itself within deadline (every wait of its own has
// one); the wait goes on past it only for as long as work still runs. An error of work
// is thrown again here.
void runAside(const std::function<void()>& work, const QDeadlineTimer& deadline, WaitPolicy policy);

// Tells the application to end: once every running handler has finished and no
// modal box is open, the message loop stops. No window's close handling runs.
// Without a running message loop (tests driving handlers) it does nothing.
void terminateApplication();
