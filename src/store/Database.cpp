#include "store/Database.h"

#include "platform/SocketPoll.h"
#include "store/Attempt.h"
#include "store/Backoff.h"
#include "store/Connector.h"
#include "store/DbError.h"
#include "store/PgValues.h"
#include "store/Receipts.h"
#include "store/SocketWait.h"
#include "store/SqlText.h"

#include <libpq-fe.h>

#include <algorithm>

namespace {

// The first pause after a lost link or a passing refusal; each further one doubles,
// up to the longest, each a random part of its step.
constexpr int FirstPauseMs = 50;
constexpr int LongestPauseMs = 1000;
// The last try is made no later than this before the server is asked to stop an
// overlong statement (cancelLeadMs before the deadline), so that it has time to
// connect and to be answered.
constexpr int LastTryMs = 300;
// Before connecting again after the program gave up a link, so that clients that
// lost their links together do not all come back at once; growing while links keep
// failing.
constexpr int FirstReconnectPauseMs = 100;
constexpr int LongestReconnectPauseMs = 3000;

const QByteArray ClaimSetting = QByteArrayLiteral("lingotak.claim");

// How long before the deadline a statement without an answer is stopped, so that
// its end can still be awaited and the link kept.
int cancelLeadMs(int timeoutSeconds)
{
    return qBound(100, timeoutSeconds * 1000 / 10, 1000);
}

const QString TransactionLostText = QStringLiteral(
    "Die Verbindung zur Datenbank ist während einer Transaktion abgebrochen; der Server hat "
    "die Transaktion zurückgenommen");
const QString LinkLostText =
    QStringLiteral("Die Verbindung zur Datenbank ist abgebrochen, bevor ihre Antwort kam");
const QString CommitUnknownText = QStringLiteral(
    "Die Verbindung zur Datenbank ist abgebrochen, nachdem die Transaktion zum Speichern "
    "abgeschickt war; ob der Server sie gespeichert hat, ist unbekannt");

QString deadlineText(int seconds)
{
    return QStringLiteral("Die Datenbank hat nicht innerhalb von %1 Sekunden geantwortet")
        .arg(seconds);
}

// A refusal that passes by itself is waited out. A statement the server cancelled
// (its time limit) would only meet the limit again, so that one is reported.
bool isPassingRefusal(const QByteArray& sqlState)
{
    return DbError::isTemporarySqlState(sqlState) && sqlState != "57014";
}

struct BusyFlag
{
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }
    bool& m_flag;
};

} // namespace

Database::Database(const QString& connectionName)
    : m_name(connectionName), m_reconnect(FirstReconnectPauseMs, LongestReconnectPauseMs)
{
}

Database::~Database()
{
    drop();
}

void Database::setParams(const ConnectionParams& params)
{
    m_params = params;
}

void Database::setClaim(const QByteArray& claim)
{
    m_claim = claim;
}

void Database::open()
{
    if (m_busy)
        throw DbError(
            QStringLiteral("Die Datenbankverbindung ist noch mit einer Anweisung beschäftigt"),
            QByteArrayLiteral("55006"));
    BusyFlag busy(m_busy);
    drop();
    m_transactionLost = false;
    connect(QDeadlineTimer(QDeadlineTimer::Forever));
}

void Database::close()
{
    drop();
    m_transactionLost = false;
}

bool Database::isOpen() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void Database::drop()
{
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    m_prepared.clear();
    m_inTransaction = false;
    m_transactionSettings.clear();
}

void Database::connect(const QDeadlineTimer& deadline)
{
    QDeadlineTimer connectBy = Connector::connectDeadline(m_params);
    if (deadline.deadline() < connectBy.deadline())
        connectBy = deadline;
    if (m_reconnectDue) {
        // The pause is taken from the connection's own wait.
        const int pauseMs = m_reconnect.next();
        idleUntil(QDeadlineTimer(qMin<qint64>(pauseMs, connectBy.remainingTime() / 2)));
    }
    m_conn = Connector::open(m_params, connectBy);
    // A session the server ends while it is idle (a restart, a terminated backend)
    // gets a last message before the link closes; libpq hands it over as a notice.
    m_serverEnding = false;
    PQsetNoticeReceiver(
        m_conn,
        [](void* ending, const PGresult* notice) {
            const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
            if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
                *static_cast<bool*>(ending) = true;
        },
        &m_serverEnding);
    m_inTransaction = false;
    m_transactionSettings.clear();
}

bool Database::idleLinkAlive()
{
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    // An idle connection receives nothing unless the server says goodbye (a restart,
    // a terminated session) or the link ends; either is noticed here, before the
    // statement is sent, so that any statement may go to a new connection instead.
    // The server's goodbye (an error message) and the end of the link may come in two
    // reads; each read that finds something is followed by another look.
    for (int look = 0; look < 4; ++look) {
        if (pollSocket(PQsocket(m_conn), false, 0) <= 0)
            break;
        if (!PQconsumeInput(m_conn))
            return false;
        while (PGnotify* notice = PQnotifies(m_conn))
            PQfreemem(notice);
    }
    return PQstatus(m_conn) == CONNECTION_OK && !m_serverEnding;
}

struct Database::Try
{
    Try(const SqlStatement& statement, Repeat repeat, int timeoutSeconds)
        : s(statement), repeat(repeat), timeoutSeconds(timeoutSeconds),
          opens(SqlText::opensTransaction(statement.keyword)),
          commits(SqlText::commitsTransaction(statement.keyword)),
          aborts(SqlText::abortsTransaction(statement.keyword)),
          pauses(FirstPauseMs, LongestPauseMs)
    {
    }

    // Waits before the next try; false when the deadline comes first. The last try
    // comes a little before the deadline rather than not at all.
    bool pauseBeforeRetry()
    {
        const qint64 pauseMs = qMin<qint64>(
            pauses.next(), deadline.remainingTime() - cancelLeadMs(timeoutSeconds) - LastTryMs);
        if (pauseMs < 0)
            return false;
        idleUntil(QDeadlineTimer(pauseMs));
        return true;
    }

    const SqlStatement& s;
    const Repeat repeat;
    const int timeoutSeconds;
    const bool opens;
    const bool commits;
    const bool aborts;
    QDeadlineTimer deadline;
    Backoff pauses;
    bool linkLost = false;      // a link of this statement broke: the server is sought again
    bool inTransaction = false; // as of the current try
    QByteArray preparedKey;     // the statement's key among the prepared ones
};

Rows Database::run(const SqlStatement& s, Repeat repeat)
{
    if (m_busy)
        throw DbError(
            QStringLiteral("Die Datenbankverbindung ist noch mit einer Anweisung beschäftigt"),
            QByteArrayLiteral("55006"));
    BusyFlag busy(m_busy);
    m_lastConstraint.clear();

    Try t(s, repeat, qMax(1, m_params.timeoutSeconds));
    if (settleLostTransaction(t))
        return {};
    // A statement that finds no connection gets one first, within the connection's
    // own wait; its deadline starts once it can be sent.
    if (!m_conn)
        connect(QDeadlineTimer(QDeadlineTimer::Forever));
    t.deadline = QDeadlineTimer(qint64(t.timeoutSeconds) * 1000);

    for (;;) {
        if (std::optional<Rows> ended = checkIdleLink(t))
            return *ended;
        if (!haveLink(t))
            continue;
        t.inTransaction = m_inTransaction;
        const AttemptPlan plan = planTry(t);
        AttemptResult result = attemptOnce(m_conn, s, plan, t.deadline);
        std::optional<Rows> rows;
        switch (result.outcome) {
        case AttemptResult::Outcome::Ok:
        case AttemptResult::Outcome::Refused:
            rows = onAnswer(t, plan, result);
            break;
        case AttemptResult::Outcome::Cancelled:
            onCancelled(t);
        case AttemptResult::Outcome::Deadline:
            onDeadline(t, result);
        case AttemptResult::Outcome::LinkLost:
            rows = onLinkLost(t, result);
            break;
        }
        if (rows)
            return *rows;
    }
}

bool Database::settleLostTransaction(const Try& t)
{
    if (!m_transactionLost)
        return false;
    if (t.aborts) {
        m_transactionLost = false;
        return true; // the server has rolled back already
    }
    if (!t.opens) {
        if (t.commits)
            m_transactionLost = false;
        throw DbConnectionError(TransactionLostText, QByteArrayLiteral("08006"));
    }
    m_transactionLost = false;
    return false;
}

std::optional<Rows> Database::checkIdleLink(Try& t)
{
    if (!m_conn || idleLinkAlive())
        return std::nullopt;
    const bool inTransaction = m_inTransaction;
    drop();
    if (inTransaction)
        return transactionGone(t); // nothing of it was sent: surely not committed
    t.linkLost = true;
    return std::nullopt;
}

bool Database::haveLink(Try& t)
{
    if (m_conn)
        return true;
    try {
        connect(t.deadline);
    } catch (const DbConnectionError&) {
        // A server that went away is waited for: a restart or a failover takes
        // seconds. One that could not be reached from the start is reported at once.
        if (!t.linkLost || !m_waitOutLinks || !t.pauseBeforeRetry())
            throw;
        return false;
    }
    return true;
}

AttemptPlan Database::planTry(Try& t)
{
    AttemptPlan plan;
    if (!m_params.unnamedStatements) {
        // Each statement is prepared once per connection, so that the server plans
        // it once, as long as its values keep their types.
        t.preparedKey = t.s.sql;
        for (const PgValues::Param& p : t.s.params)
            t.preparedKey += ' ' + QByteArray::number(p.type);
        plan.preparedName = m_prepared.value(t.preparedKey);
        plan.prepare = plan.preparedName.isEmpty();
        if (plan.prepare)
            plan.preparedName = "lt_" + QByteArray::number(++m_preparedCount);
    }
    // The settings live in the server's transaction, never in the session: outside
    // an explicit transaction they go with each statement, inside one after BEGIN
    // and whenever they change.
    const Settings settings = t.s.standsAlone ? Settings() : settingsFor(t.inTransaction);
    if (t.inTransaction) {
        // A rollback needs none, and would not run after one refused in a
        // transaction that has failed.
        if (settings != m_transactionSettings && !t.aborts)
            plan.settingsAt = AttemptPlan::Settings::Before;
    } else if (!settings.isEmpty()) {
        plan.settingsAt = t.opens ? AttemptPlan::Settings::After : AttemptPlan::Settings::Before;
    }
    // A statement that begins its transaction makes it read-write first.
    plan.readWrite = !t.inTransaction && plan.settingsAt != AttemptPlan::Settings::None;
    if (plan.settingsAt != AttemptPlan::Settings::None) {
        for (const auto& setting : settings)
            PgValues::checkStorable(QString::fromUtf8(setting.second));
        plan.settings = settings;
    }
    plan.cancelAt.setDeadline(t.deadline.deadline() - cancelLeadMs(t.timeoutSeconds));
    return plan;
}

std::optional<Rows> Database::onAnswer(Try& t, const AttemptPlan& plan, AttemptResult& result)
{
    m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
    if (!m_inTransaction)
        m_transactionSettings.clear();
    else if (plan.settingsAt != AttemptPlan::Settings::None &&
             result.outcome == AttemptResult::Outcome::Ok)
        m_transactionSettings = plan.settings;
    if (result.outcome == AttemptResult::Outcome::Ok) {
        if (plan.prepare)
            m_prepared.insert(t.preparedKey, plan.preparedName);
        m_reconnectDue = false;
        m_reconnect.reset();
        return std::move(result.rows);
    }
    if (!plan.preparedName.isEmpty() && !plan.prepare) {
        // The next use prepares it afresh, should the refusal concern the plan.
        m_prepared.remove(t.preparedKey);
        // The server does not know the name (a pooler gave another server
        // connection): nothing ran, so it is prepared again at once.
        if (result.sqlState == "26000" && !t.inTransaction)
            return std::nullopt;
    }
    if (!t.inTransaction && isPassingRefusal(result.sqlState)) {
        // A refused statement changed nothing, so it may be sent again. A read-only
        // server is a standby: the next connection looks for the server that takes
        // writes.
        if (result.sqlState == "25006")
            drop();
        if (m_waitOutRefusals && t.pauseBeforeRetry())
            return std::nullopt;
    }
    m_lastConstraint = result.constraint;
    throw DbError(result.text, result.sqlState);
}

void Database::onCancelled(const Try& t)
{
    // The server stopped the statement on request and said so: the link is whole.
    // Inside a transaction it is given up all the same, which rolls the transaction
    // back at once.
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
        drop();
        if (t.inTransaction && t.commits)
            throw DbConnectionError(TransactionLostText, QByteArrayLiteral("08006"));
        if (t.inTransaction && !t.aborts)
            m_transactionLost = true;
    } else {
        m_inTransaction = false;
        m_transactionSettings.clear();
        if (t.inTransaction && !t.aborts && !t.commits)
            m_transactionLost = true;
    }
    throw DbConnectionError(deadlineText(t.timeoutSeconds), QByteArrayLiteral("57014"));
}

void Database::onDeadline(const Try& t, const AttemptResult& result)
{
    if (result.cancelSent)
        PQfinish(m_conn);
    else
        Connector::cancelAndClose(m_conn);
    m_conn = nullptr;
    drop();
    m_reconnectDue = true;
    if (t.inTransaction && t.commits)
        throw DbCommitUnknownError(CommitUnknownText, QByteArrayLiteral("08007"));
    if (t.inTransaction && !t.aborts)
        m_transactionLost = true;
    throw DbConnectionError(deadlineText(t.timeoutSeconds), QByteArrayLiteral("57014"));
}

std::optional<Rows> Database::onLinkLost(Try& t, const AttemptResult& result)
{
    drop();
    m_reconnectDue = true;
    if (t.inTransaction) {
        // A COMMIT may have been carried out even if its last bytes never left.
        if (t.commits)
            throw DbCommitUnknownError(CommitUnknownText, QByteArrayLiteral("08007"));
        return transactionGone(t);
    }
    if (result.mayHaveArrived && t.repeat != Repeat::Always)
        throw DbConnectionError(LinkLostText, QByteArrayLiteral("08006"));
    t.linkLost = true;
    if (!m_waitOutLinks || !t.pauseBeforeRetry())
        throw DbConnectionError(LinkLostText, QByteArrayLiteral("08006"));
    return std::nullopt;
}

Rows Database::transactionGone(const Try& t)
{
    if (t.commits)
        throw DbConnectionError(TransactionLostText, QByteArrayLiteral("08006"));
    if (t.aborts)
        return {};
    m_transactionLost = true;
    throw DbConnectionError(TransactionLostText, QByteArrayLiteral("08006"));
}

Database::Settings Database::settingsFor(bool inTransaction) const
{
    // Everything a statement relies on is set in its own transaction, so that
    // neither a session SET left on a shared server connection nor a default set on
    // the login changes what it does: dates as ISO text, names found in public
    // before any temporary object, and time limits that fit the program's own
    // deadline. The connection's settings (config.xml) come after and win. The
    // statement's time is bounded by the program's own deadline and cancel; no
    // server-side limit, since the server keeps the first limit's timer running
    // through the round trip unless it is switched off.
    const QByteArray limit = QByteArray::number(qMax(1, m_params.timeoutSeconds) + 5) + "s";
    Settings settings{
        {QByteArrayLiteral("DateStyle"), QByteArrayLiteral("ISO")},
        {QByteArrayLiteral("search_path"), QByteArrayLiteral("public, pg_temp")},
        {QByteArrayLiteral("statement_timeout"), QByteArrayLiteral("0")},
        {QByteArrayLiteral("lock_timeout"), limit},
        {QByteArrayLiteral("idle_in_transaction_session_timeout"), QByteArrayLiteral("5min")}};
    for (const auto& [name, value] : m_params.sessionSettings) {
        const QByteArray key = name.toUtf8();
        const auto same = std::find_if(settings.begin(), settings.end(), [&](const auto& s) {
            return s.first.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (same != settings.end())
            same->second = value.toUtf8();
        else
            settings.append({key, value.toUtf8()});
    }
    // An empty claim goes only where it replaces one set earlier in the transaction.
    const bool claimSet = std::any_of(
        m_transactionSettings.cbegin(), m_transactionSettings.cend(), [](const auto& setting) {
            return setting.first == ClaimSetting && !setting.second.isEmpty();
        });
    if (!m_claim.isEmpty() || (inTransaction && claimSet))
        settings.append({ClaimSetting, m_claim});
    return settings;
}

namespace {

// What the text of a statement says about it, read once per text and thread: the
// program sends the same few dozen texts again and again, and reading one costs
// more than many a small statement's round trip.
struct ReadText
{
    SqlText::Numbered numbered;
    QString keyword;
    bool standsAlone = false;
};

const ReadText& readText(const QString& sql)
{
    // Texts that keep changing (a batch has one per number of rows, the tools make
    // theirs) would fill it: it starts over past a bound.
    constexpr qsizetype MostTexts = 512;
    thread_local QHash<QString, ReadText> texts;
    auto found = texts.constFind(sql);
    if (found != texts.constEnd())
        return *found;
    if (texts.size() >= MostTexts)
        texts.clear();
    return *texts.insert(sql, {SqlText::numberPlaceholders(sql), SqlText::leadingKeyword(sql),
                               SqlText::standsAlone(sql)});
}

} // namespace

SqlStatement Database::statement(const QString& sql, const QVariantList& values)
{
    SqlStatement s;
    const ReadText& text = readText(sql);
    if (text.numbered.placeholders != values.size())
        throw DbError(QStringLiteral("Die Anweisung hat %1 Platzhalter, aber %2 Werte")
                          .arg(text.numbered.placeholders)
                          .arg(values.size()),
                      QByteArrayLiteral("07001"));
    s.sql = text.numbered.sql;
    s.keyword = text.keyword;
    s.standsAlone = text.standsAlone;
    s.params.reserve(values.size());
    for (const QVariant& v : values)
        s.params.append(PgValues::encode(v));
    return s;
}

Rows Database::exec(const QString& sql, const QVariantList& values)
{
    return run(statement(sql, values), Repeat::IfUnsent);
}

Rows Database::execRepeatable(const QString& sql, const QVariantList& values)
{
    return run(statement(sql, values), Repeat::Always);
}

qint64 Database::insertOnce(const QUuid& receipt, const QString& insertSql,
                            const QVariantList& values)
{
    if (SqlText::leadingKeyword(insertSql) != QStringLiteral("INSERT"))
        throw DbError(QStringLiteral("insertOnce erwartet eine INSERT-Anweisung"),
                      QByteArrayLiteral("42601"));
    if (receipt.isNull())
        throw DbError(QStringLiteral("insertOnce erwartet eine Quittung"),
                      QByteArrayLiteral("22004"));

    // Pruning rides along with the first write of each connection.
    const bool prune = m_pruneDue && !m_inTransaction;
    QVariantList all = values;
    all.append(receipt);
    try {
        const Rows rows =
            run(statement(Receipts::withReceipt(insertSql, prune), all), Repeat::Always);
        if (prune)
            m_pruneDue = false;
        return rows.valueAt(0).toLongLong();
    } catch (const DbConnectionError&) {
        throw;
    } catch (const DbInputError&) {
        throw;
    } catch (const DbError& e) {
        if (!Receipts::isStoredAlready(e.sqlState(), m_lastConstraint))
            throw;
    }
    // An earlier send of this write was stored; its answer was lost on the way.
    return run(statement(Receipts::earlierKeySql(), {receipt}), Repeat::Always)
        .valueAt(0)
        .toLongLong();
}
