#pragma once

#include "exercise/Outbox.h"
#include "store/Database.h"

#include <QByteArray>
#include <utility>

// The one place where a queued record's claim meets the connection that sends it.
// A record keeps the claim its login was given when it was made, and it is sent under
// that claim, also by a later run or on the replay's own connection; the connection's
// own claim is back in force afterwards. A record made before claims were kept has
// none and goes under the connection's own.
template <typename Send> auto sendUnderClaim(Database& db, const QByteArray& claim, Send&& send)
{
    if (claim.isEmpty() || claim == Outbox::AwaitsLogin)
        return std::forward<Send>(send)();
    const ClaimScope scope(db, claim);
    return std::forward<Send>(send)();
}
