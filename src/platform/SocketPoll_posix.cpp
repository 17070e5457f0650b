/*
 * Wraps poll for a single descriptor; revents is not read, since the returned count alone gives
 * the answer.
 */
#include "platform/SocketPoll.h"

#include <cerrno>
#include <poll.h>

int pollSocket(qintptr socket, bool forWriting, int timeoutMs)
{
    pollfd p{int(socket), short(forWriting ? POLLOUT : POLLIN), 0};
    int result;
    do {
        result = ::poll(&p, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result;
}
