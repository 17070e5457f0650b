#pragma once

#include "store/ConnectionParams.h"

#include <QDeadlineTimer>
#include <memory>

typedef struct pg_conn PGconn;

// Opening and giving up connections, each within a deadline.
namespace Connector {

// A new connection with the parameters' hosts, login and TLS, to a server that takes
// writes. Connecting has a wait of its own, connectTimeoutSeconds for each host (or
// until the deadline, if that comes first): a server or pooler that turns the login
// away for want of a free connection is asked again after a pause, until then.
// Throws DbConnectionError (German text) when none of the hosts takes the connection
// in time or the login is refused.
PGconn* open(const ConnectionParams& params, const QDeadlineTimer& deadline);

// How long open() waits at most.
QDeadlineTimer connectDeadline(const ConnectionParams& params);

// Asks the server to stop the running statement, on a thread of its own that nobody
// waits for, and closes the connection at once.
void cancelAndClose(PGconn* conn);

// A request to stop the connection's running statement, sent on a thread of its own:
// a stalled link may hold it, but never the caller, and nobody has to wait for it.
class CancelRequest
{
public:
    explicit CancelRequest(PGconn* conn);
    // The request has left and the server has taken it, or it failed.
    bool finished() const;
    // The server has taken it.
    bool delivered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The libpq connection keywords and values for the parameters (without password),
// for the tests: "host", "port", "target_session_attrs", ... No startup options: a
// pooler would refuse them.
QList<QPair<QByteArray, QByteArray>> keywords(const ConnectionParams& params);

} // namespace Connector
