#pragma once

#include "store/Database.h"

#include <QByteArray>
#include <utility>

// The one place where a queued record's claim meets the connection that sends it.
// A record keeps the claim its login was given when it was made, and it is sent under
// that claim, also by a later run, for another pupil of the same computer account, or
// on the replay's own connection. The connection's own claim is back afterwards.
template <typename Send> auto sendUnderClaim(Database& db, const QByteArray& claim, Send&& send)
{
    ClaimScope scope(db, claim);
    return std::forward<Send>(send)();
}
