#pragma once

#include "store/PgValues.h"
#include "store/Rows.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

typedef struct pg_conn PGconn;

// A statement ready to send: its text with $1, $2, ... and its encoded values.
struct SqlStatement
{
    QByteArray sql;
    QString keyword; // the first word, upper case
    QList<PgValues::Param> params;
};

// What one round trip to the server carries besides the statement.
struct AttemptPlan
{
    // The statement's name on this connection, and whether it is parsed under that
    // name in this round trip first.
    QByteArray preparedName;
    bool prepare = false;

    // A claim set for the transaction of the statement (set_config is_local), before
    // it, or after it when the statement opens a transaction itself.
    enum class Claim
    {
        None,
        Before,
        After
    };
    Claim claimAt = Claim::None;
    QByteArray claim;
};

// How one round trip ended.
struct AttemptResult
{
    enum class Outcome
    {
        Ok,       // rows holds the statement's rows
        Refused,  // the server refused it: text, sqlState, constraint
        LinkLost, // the link broke; text is libpq's
        Deadline  // no answer before the deadline; the link is still there
    };
    Outcome outcome = Outcome::Ok;
    // LinkLost: the whole round trip had left, so the server may have run it.
    bool mayHaveArrived = false;
    Rows rows;
    QString text;
    QByteArray sqlState;
    QByteArray constraint;
};

// Sends the statement (and the claim, and its preparation) as one pipeline ended by a
// single Sync, so that the server runs them in one transaction unless an explicit
// one is open, and waits for every answer until the deadline. Waits let the windows
// paint (SocketWait).
AttemptResult attemptOnce(PGconn* conn, const SqlStatement& statement, const AttemptPlan& plan,
                          const QDeadlineTimer& deadline);

// Whether a refusal with this SQLSTATE means the server ends, or has ended, the session.
bool endsSession(const QByteArray& sqlState);
