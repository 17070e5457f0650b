/*
 * Wraps WSAPoll for a single socket; Winsock reports its errors through WSAGetLastError, so errno
 * plays no part here.
 */
#include "platform/SocketPoll.h"

#include <winsock2.h>

int pollSocket(qintptr socket, bool forWriting, int timeoutMs)
{
    WSAPOLLFD p{SOCKET(socket), short(forWriting ? POLLWRNORM : POLLRDNORM), 0};
    int result;
    do {
        result = ::WSAPoll(&p, 1, timeoutMs);
    } while (result == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR);
    return result;
}
