/*
 * Both waits keep a HeldActions alive until they return, under the policy that lets painting and
 * input through meanwhile.
 */
#include "store/SocketWait.h"

#include "core/HeldActions.h"
#include "core/Wait.h"

bool waitForSocket(int socket, bool forWriting, const QDeadlineTimer& deadline)
{
    HeldActions held;
    return waitForSocket(socket, forWriting, deadline, WaitPolicy::PaintingAndInput);
}

void idleUntil(const QDeadlineTimer& deadline, const std::function<bool()>& done)
{
    HeldActions held;
    waitUntil(deadline, WaitPolicy::PaintingAndInput, done);
}
