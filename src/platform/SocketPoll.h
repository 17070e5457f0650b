#pragma once

#include <QtGlobal>

// Waits at most timeoutMs (0: only looks, -1: no limit) until the socket can be read
// from, or written to when forWriting. Returns a positive number when it can (an
// error or hang-up counts, as reading then reports it), 0 when the time ran out and
// a negative number when the wait itself failed. An interrupted wait goes on.
int pollSocket(qintptr socket, bool forWriting, int timeoutMs);
