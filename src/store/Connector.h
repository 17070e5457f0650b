#pragma once

#include "store/ConnectionParams.h"

#include <QDeadlineTimer>

typedef struct pg_conn PGconn;

// Opening and giving up connections, each within a deadline.
namespace Connector {

// A new connection with the parameters' hosts, login, TLS and session settings, to
// a server that takes writes. Throws DbConnectionError (German text) when none of
// the hosts answers in time or the login is refused.
PGconn* open(const ConnectionParams& params, const QDeadlineTimer& deadline);

// Asks the server to stop the running statement, on a thread of its own that nobody
// waits for, and closes the connection at once.
void cancelAndClose(PGconn* conn);

// The libpq connection keywords and values for the parameters (without password),
// for the tests: "host", "port", "options", "target_session_attrs", ...
QList<QPair<QByteArray, QByteArray>> keywords(const ConnectionParams& params);

// "-c name=value" for each session setting, blanks and backslashes escaped as the
// server reads its startup options.
QByteArray startupOptions(const QList<QPair<QString, QString>>& settings);

} // namespace Connector
