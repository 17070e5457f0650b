#pragma once

#include "store/PgValues.h"
#include "store/Rows.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>

typedef struct pg_conn PGconn;

// A statement ready to send: its text with $1, $2, ... and its encoded values.
struct SqlStatement
{
    QByteArray sql;
    QString keyword;          // the first word, upper case
    bool standsAlone = false; // refused inside a transaction block: no settings beside it
    QList<PgValues::Param> params;
};

// What one round trip to the server carries besides the statement.
struct AttemptPlan
{
    // The statement's name on this connection, and whether it is parsed under that
    // name in this round trip first. Empty: it is sent as the unnamed statement,
    // parsed anew each time, so that nothing stays on the server connection.
    QByteArray preparedName;
    bool prepare = false;

    // Settings (name, value) for the transaction of the statement (set_config with
    // is_local), in one statement before it, or after it when the statement opens a
    // transaction itself.
    enum class Settings
    {
        None,
        Before,
        After
    };
    Settings settingsAt = Settings::None;
    QList<QPair<QByteArray, QByteArray>> settings;
    // The settings begin the statement's transaction: it is made read-write first,
    // whatever the session's default says.
    bool readWrite = false;

    // When no answer has come by then, the server is asked to stop the statement, and
    // its end is awaited until the deadline: a link whose statement ended can be kept.
    QDeadlineTimer cancelAt = QDeadlineTimer(QDeadlineTimer::Forever);
};

// How one round trip ended.
struct AttemptResult
{
    enum class Outcome
    {
        Ok,        // rows holds the statement's rows
        Refused,   // the server refused it: text, sqlState, constraint
        LinkLost,  // the link broke; text is libpq's
        Cancelled, // stopped on request before the deadline; the link is idle and usable
        Deadline   // no end before the deadline; the link is still there, in an unknown state
    };
    Outcome outcome = Outcome::Ok;
    // LinkLost: the whole round trip had left, so the server may have run it.
    bool mayHaveArrived = false;
    // The server was asked to stop the statement.
    bool cancelSent = false;
    Rows rows;
    QString text;
    QByteArray sqlState;
    QByteArray constraint;
};

// Sends the statement (and its settings, and its preparation) as one pipeline ended
// by a single Sync, so that the server runs them in one transaction unless an
// explicit one is open, and waits for every answer until the deadline. Past
// plan.cancelAt it asks the server to stop the statement and waits for its end.
// Waits let the windows paint (SocketWait).
AttemptResult attemptOnce(PGconn* conn, const SqlStatement& statement, const AttemptPlan& plan,
                          const QDeadlineTimer& deadline);

// Whether a refusal with this SQLSTATE means the server ends, or has ended, the session.
bool endsSession(const QByteArray& sqlState);
