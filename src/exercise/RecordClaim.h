#pragma once

#include <QByteArray>
#include <utility>

class Database;

// The one place where a queued record's claim meets the connection that sends it.
// A record keeps the claim its login was given when it was made, and it is sent under
// that claim, also by a later run or on the replay's own connection. The connections
// carry no claim of their own so far (the login gives the main connection its claim
// itself), so send runs as it is.
template <typename Send> auto sendUnderClaim(Database& db, const QByteArray& claim, Send&& send)
{
    (void)db;
    (void)claim;
    return std::forward<Send>(send)();
}
