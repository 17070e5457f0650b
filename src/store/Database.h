#pragma once

#include "store/Backoff.h"
#include "store/ConnectionParams.h"
#include "store/Rows.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <optional>

typedef struct pg_conn PGconn;
struct AttemptPlan;
struct AttemptResult;
struct SqlStatement;

// The program's one database connection (ZConn), on libpq. Statements run with their
// values as protocol parameters; a closed connection opens itself on the next
// statement. Every wait has a deadline; meanwhile the windows paint and take typing,
// and clicks and other actions wait for the statement's end (store/SocketWait).
//
// A link that breaks is opened again, with short growing pauses until the deadline.
// Whether the statement is then sent again is the caller's choice, by the call:
// exec sends it again only when it surely never reached the server; execRepeatable
// and insertOnce send it again in any case. A refusal that passes by itself (a
// standby during a failover, a full disk, a deadlock) is waited out the same way,
// since a refused statement changed nothing. Nothing is repeated inside an explicit
// transaction.
class Database
{
public:
    explicit Database(const QString& connectionName = QStringLiteral("ZConn"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setParams(const ConnectionParams& params);
    const ConnectionParams& params() const { return m_params; }

    // Throws DbConnectionError when the server cannot be reached or refuses the login.
    void open();
    void close();
    bool isOpen() const;

    // Runs one statement with "?" placeholders and returns its rows (none for an
    // update). After a lost link it is sent again only if it never left. Throws
    // DbConnectionError when the server cannot be reached in time (DbCommitUnknownError
    // when that happens to a COMMIT), DbInputError for text the server cannot store,
    // DbError with the server's text and SQLSTATE when it refuses the statement.
    Rows exec(const QString& sql, const QVariantList& values = {});
    // The same for a statement that gives the same result when run twice: a read, an
    // update that sets values by key, a write that checks its receipt itself. After a
    // lost link it is sent again until the deadline.
    Rows execRepeatable(const QString& sql, const QVariantList& values = {});

    // Runs insertSql, a single "INSERT ... RETURNING <key column>", together with a
    // write_receipt row for the receipt, in one statement, and returns the new key.
    // Sent again with the same receipt it inserts nothing and returns the first row's
    // key, so a write whose answer was lost is repeated without doubling it. Make
    // the receipt once per logical write and reuse it for every resend.
    qint64 insertOnce(const QUuid& receipt, const QString& insertSql, const QVariantList& values);

    // A claim goes with every following statement: the server sees it as the setting
    // lingotak.claim of the statement's transaction (and of no other), and its rules
    // may admit the statement by it. Empty: no claim, nothing extra is sent.
    void setClaim(const QByteArray& claim);
    QByteArray claim() const { return m_claim; }

    QString connectionName() const { return m_name; }

    // Whether a passing fault is waited out within the statement's deadline (the
    // default), or handed to the caller at once, for a caller that has a better place
    // to wait (FaultsToCaller): a refusal that passes by itself, and a lost link.
    void setWaitOutFaults(bool refusals, bool links)
    {
        m_waitOutRefusals = refusals;
        m_waitOutLinks = links;
    }
    bool waitsOutRefusals() const { return m_waitOutRefusals; }
    bool waitsOutLinks() const { return m_waitOutLinks; }

    // True while a statement waits for its answer. Timers still fire during that wait
    // (the window paints); work they start must not use the connection meanwhile.
    bool isBusy() const { return m_busy; }

private:
    enum class Repeat
    {
        IfUnsent,
        Always
    };

    using Settings = QList<QPair<QByteArray, QByteArray>>;
    // What the statement's transaction is to be set to (set_config, is_local).
    Settings settingsFor(bool inTransaction) const;
    static SqlStatement statement(const QString& sql, const QVariantList& values);
    // One statement, from the first try to its answer: the steps below.
    Rows run(const SqlStatement& statement, Repeat repeat);
    struct Try; // one run's state across its tries
    // After a link broke inside a transaction: what the statement does about it
    // (true: the statement ends here, having nothing to do).
    bool settleLostTransaction(const Try& t);
    // Whether the idle link is still whole; a broken one ends its transaction (rows:
    // the statement ends here, as a rollback after a lost transaction does).
    std::optional<Rows> checkIdleLink(Try& t);
    // A live link for the next try; false: pause taken, try again.
    bool haveLink(Try& t);
    // How the next try goes: prepared or not, with which settings.
    AttemptPlan planTry(Try& t);
    // What each outcome of a try means: rows to return, a retry (nullopt), or a throw.
    std::optional<Rows> onAnswer(Try& t, const AttemptPlan& plan, AttemptResult& result);
    [[noreturn]] void onCancelled(const Try& t);
    [[noreturn]] void onDeadline(const Try& t, const AttemptResult& result);
    std::optional<Rows> onLinkLost(Try& t, const AttemptResult& result);
    // The transaction the statement belonged to ended with the link.
    Rows transactionGone(const Try& t);
    void connect(const QDeadlineTimer& deadline);
    void drop();
    bool idleLinkAlive();
    void pruneReceipts();

    QString m_name;
    ConnectionParams m_params;
    PGconn* m_conn = nullptr;
    bool m_busy = false;
    // As of the last answer: the connection is inside BEGIN ... COMMIT.
    bool m_inTransaction = false;
    // The link broke inside BEGIN ... COMMIT: the server rolled the transaction back,
    // and until the caller ends it the following statements must not run on their own.
    bool m_transactionLost = false;
    // The server has said that it ends the session.
    bool m_serverEnding = false;
    bool m_pruneDue = true;
    bool m_waitOutRefusals = true;
    bool m_waitOutLinks = true;
    QByteArray m_claim;
    // The settings in force in the open explicit transaction.
    Settings m_transactionSettings;
    // The program gave up the last link: the next connection waits a little first.
    bool m_reconnectDue = false;
    Backoff m_reconnect;
    // Names of the statements prepared on the current connection, by text and types.
    QHash<QByteArray, QByteArray> m_prepared;
    qint64 m_preparedCount = 0;
    // Constraint of the last refusal.
    QByteArray m_lastConstraint;
};

// Hands passing faults to the caller at once for a block (Database::setWaitOutFaults),
// and gives back the setting before at its end.
class FaultsToCaller
{
public:
    enum class Links
    {
        ToCaller,
        WaitedOut // a new connection is still sought within the deadline
    };
    explicit FaultsToCaller(Database& db, Links links = Links::ToCaller)
        : m_db(db), m_refusals(db.waitsOutRefusals()), m_links(db.waitsOutLinks())
    {
        m_db.setWaitOutFaults(false, links == Links::WaitedOut && m_links);
    }
    ~FaultsToCaller() { m_db.setWaitOutFaults(m_refusals, m_links); }
    FaultsToCaller(const FaultsToCaller&) = delete;
    FaultsToCaller& operator=(const FaultsToCaller&) = delete;

private:
    Database& m_db;
    bool m_refusals;
    bool m_links;
};

// Sets a claim on the connection for a block and gives back the one before at its end.
class ClaimScope
{
public:
    ClaimScope(Database& db, const QByteArray& claim) : m_db(db), m_before(db.claim())
    {
        m_db.setClaim(claim);
    }
    ~ClaimScope() { m_db.setClaim(m_before); }
    ClaimScope(const ClaimScope&) = delete;
    ClaimScope& operator=(const ClaimScope&) = delete;

private:
    Database& m_db;
    QByteArray m_before;
};
