#include "store/Attempt.h"

#include "store/Connector.h"
#include "store/SocketWait.h"

#include <libpq-fe.h>

#include <optional>
#include <utility>

namespace {

// "SELECT pg_catalog.set_config($1, $2, true), ..." for count settings. Named with
// its schema, so that no search path of the session decides which function runs.
QByteArray setConfigSql(int count)
{
    QByteArray sql = "SELECT ";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            sql += ", ";
        sql += "pg_catalog.set_config($" + QByteArray::number(2 * i + 1) + ", $" +
               QByteArray::number(2 * i + 2) + ", true)";
    }
    return sql;
}

// Makes the transaction read-write whatever the session's or the login's default
// says; a statement of its own, since it must come before any query of the
// transaction. Outside a transaction block the server adds a warning, which is no
// more than a notice to the program.
const char* const ReadWriteSql = "SET TRANSACTION READ WRITE";

// A server in recovery (a standby) refuses a read-write transaction with
// feature_not_supported; for the program that is the refusal of a standby.
bool isStandbyRefusal(const QByteArray& sqlState)
{
    return sqlState == "0A000";
}

QString trimmedText(const char* text)
{
    return QString::fromUtf8(text).trimmed();
}

// Waits until a result can be taken without blocking; false at the deadline.
bool waitForResult(PGconn* conn, const QDeadlineTimer& deadline)
{
    while (PQisBusy(conn)) {
        if (!waitForSocket(PQsocket(conn), false, deadline))
            return false;
        if (!PQconsumeInput(conn))
            break; // the link broke: the status says so
    }
    return true;
}

} // namespace

bool endsSession(const QByteArray& sqlState)
{
    return sqlState.startsWith("08") || sqlState == "57P01" || sqlState == "57P02" ||
           sqlState == "57P03";
}

AttemptResult attemptOnce(PGconn* conn, const SqlStatement& statement, const AttemptPlan& plan,
                          const QDeadlineTimer& deadline)
{
    AttemptResult result;
    auto lost = [&](bool arrived) {
        result.outcome = AttemptResult::Outcome::LinkLost;
        result.mayHaveArrived = arrived;
        result.text = trimmedText(PQerrorMessage(conn));
        result.rows = {};
        return result;
    };

    const int count = int(statement.params.size());
    QList<Oid> types(count);
    QList<const char*> values(count);
    for (int i = 0; i < count; ++i) {
        const PgValues::Param& p = statement.params.at(i);
        types[i] = p.type;
        values[i] = p.null ? nullptr : p.text.constData();
    }
    const QByteArray settingsSql = setConfigSql(int(plan.settings.size()));
    QList<Oid> settingTypes(plan.settings.size() * 2, Oid(PgValues::Text));
    QList<const char*> settingValues;
    for (const auto& [name, value] : plan.settings)
        settingValues << name.constData() << value.constData();

    if (!PQenterPipelineMode(conn))
        return lost(false);
    // Queued here, sent by the flush below.
    int queued = 0;
    int statementIndex = -1;
    bool ok = true;
    int readWriteIndex = -1;
    auto sendSettings = [&] {
        if (plan.readWrite) {
            ok = ok &&
                 PQsendQueryParams(conn, ReadWriteSql, 0, nullptr, nullptr, nullptr, nullptr, 0);
            readWriteIndex = queued++;
        }
        ok = ok && PQsendQueryParams(conn, settingsSql.constData(), int(settingTypes.size()),
                                     settingTypes.constData(), settingValues.constData(), nullptr,
                                     nullptr, 0);
        ++queued;
    };
    if (plan.settingsAt == AttemptPlan::Settings::Before)
        sendSettings();
    if (plan.preparedName.isEmpty()) {
        ok = ok && PQsendQueryParams(conn, statement.sql.constData(), count, types.constData(),
                                     values.constData(), nullptr, nullptr, 0);
    } else {
        if (plan.prepare) {
            ok = ok && PQsendPrepare(conn, plan.preparedName.constData(), statement.sql.constData(),
                                     count, types.constData());
            ++queued;
        }
        ok = ok && PQsendQueryPrepared(conn, plan.preparedName.constData(), count,
                                       values.constData(), nullptr, nullptr, 0);
    }
    statementIndex = queued++;
    if (plan.settingsAt == AttemptPlan::Settings::After)
        sendSettings();
    ok = ok && PQpipelineSync(conn);
    if (!ok) {
        // Nothing ends the pipeline on the server (the Sync did not leave), so nothing
        // of it is committed; the connection is given up.
        return lost(false);
    }

    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed == 0)
            break;
        if (flushed < 0)
            return lost(false); // the Sync, the last message, did not leave
        if (!waitForSocket(PQsocket(conn), true, deadline)) {
            result.outcome = AttemptResult::Outcome::Deadline;
            return result;
        }
    }

    // Past cancelAt the server is asked to stop the statement; its end is then awaited
    // until the deadline, so that the link stays usable.
    std::optional<Connector::CancelRequest> cancel;
    auto waitForAnswer = [&] {
        if (!cancel) {
            if (waitForResult(conn, deadline.deadline() < plan.cancelAt.deadline() ? deadline
                                                                                   : plan.cancelAt))
                return true;
            if (deadline.hasExpired())
                return false;
            cancel.emplace(conn);
            result.cancelSent = true;
        }
        return waitForResult(conn, deadline);
    };

    bool refused = false;
    for (int index = 0; index <= queued; ++index) {
        for (;;) {
            if (!waitForAnswer()) {
                result.outcome = AttemptResult::Outcome::Deadline;
                return result;
            }
            if (PQstatus(conn) == CONNECTION_BAD)
                return lost(true);
            PGresult* answer = PQgetResult(conn);
            if (!answer)
                break;
            const ExecStatusType status = PQresultStatus(answer);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(answer);
                index = queued; // the last answer
                break;
            }
            if (status == PGRES_TUPLES_OK && index == statementIndex) {
                // The rows keep the answer and read their values from it.
                result.rows = Rows(std::exchange(answer, nullptr));
            } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK &&
                       status != PGRES_EMPTY_QUERY && status != PGRES_PIPELINE_ABORTED &&
                       !refused) {
                // The first refusal counts; what follows it was skipped by the server.
                refused = true;
                const char* primary = PQresultErrorField(answer, PG_DIAG_MESSAGE_PRIMARY);
                result.text =
                    primary ? trimmedText(primary) : trimmedText(PQresultErrorMessage(answer));
                if (result.text.isEmpty())
                    result.text = trimmedText(PQerrorMessage(conn));
                result.sqlState = PQresultErrorField(answer, PG_DIAG_SQLSTATE);
                if (index == readWriteIndex && isStandbyRefusal(result.sqlState))
                    result.sqlState = QByteArrayLiteral("25006");
                result.constraint = PQresultErrorField(answer, PG_DIAG_CONSTRAINT_NAME);
            }
            PQclear(answer);
        }
    }
    if (PQstatus(conn) == CONNECTION_BAD || (refused && endsSession(result.sqlState)) ||
        !PQexitPipelineMode(conn))
        return lost(true);
    if (cancel) {
        // The link is kept only once the request has surely arrived: a late one
        // would stop the next statement.
        idleUntil(deadline, [&] { return cancel->finished(); });
        if (!cancel->finished()) {
            result.outcome = AttemptResult::Outcome::Deadline;
            return result;
        }
        if (refused && result.sqlState == "57014") {
            result.outcome = AttemptResult::Outcome::Cancelled;
            result.rows = {};
            return result;
        }
    }
    if (refused) {
        result.outcome = AttemptResult::Outcome::Refused;
        result.rows = {};
    }
    return result;
}
