#include "store/Database.h"

#include "store/DbError.h"
#include "store/SocketWait.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// Type ids of the PostgreSQL catalogue (pg_type) that values are read and sent as.
constexpr Oid BoolOid = 16;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid OidOid = 26;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid DateOid = 1082;
constexpr Oid TimeOid = 1083;
constexpr Oid TimestampOid = 1114;
constexpr Oid TimestampTzOid = 1184;
constexpr Oid NumericOid = 1700;
constexpr Oid UuidOid = 2950;

// The first pause after a lost link; each further one doubles, up to the longest.
constexpr int FirstPauseMs = 50;
constexpr int LongestPauseMs = 1000;

// PQcancel has no time limit of its own; it runs on a helper thread and gets this long.
constexpr int CancelWaitMs = 1000;

const QString TransactionLostText = QStringLiteral(
    "Die Verbindung zur Datenbank ist während einer Transaktion abgebrochen; der Server hat "
    "die Transaktion zurückgenommen");

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The statement's first word in upper case, comments and blanks before it skipped.
QString leadingKeyword(const QString& sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql.at(i).isSpace() || sql.at(i) == u'(') {
            ++i;
        } else if (sql.mid(i, 2) == QStringLiteral("--")) {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (sql.mid(i, 2) == QStringLiteral("/*")) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && isIdentifierChar(sql.at(end)))
        ++end;
    return sql.mid(i, end - i).toUpper();
}

// Replaces each "?" outside literals, quoted names, dollar quotes and comments by
// $1, $2, ... and counts them.
QByteArray numberedPlaceholders(const QString& sql, int& count)
{
    QString out;
    out.reserve(sql.size() + 16);
    count = 0;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == u'\'') {
            const bool backslashes = i > 0 && (sql.at(i - 1) == u'E' || sql.at(i - 1) == u'e') &&
                                     (i < 2 || !isIdentifierChar(sql.at(i - 2)));
            qsizetype j = i + 1;
            while (j < n) {
                if (backslashes && sql.at(j) == u'\\') {
                    j += 2;
                } else if (sql.at(j) == u'\'') {
                    if (j + 1 < n && sql.at(j + 1) == u'\'') {
                        j += 2;
                    } else {
                        ++j;
                        break;
                    }
                } else {
                    ++j;
                }
            }
            copyUntil(qMin(j, n));
        } else if (c == u'"') {
            const qsizetype end = sql.indexOf(u'"', i + 1);
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == u'-' && next == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            copyUntil(end < 0 ? n : end + 1);
        } else if (c == u'/' && next == u'*') {
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql.mid(j, 2) == QStringLiteral("/*")) {
                    ++depth;
                    j += 2;
                } else if (sql.mid(j, 2) == QStringLiteral("*/")) {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            copyUntil(j);
        } else if (c == u'$' && (i == 0 || !isIdentifierChar(sql.at(i - 1))) &&
                   (next == u'$' || (next.isLetter() || next == u'_'))) {
            qsizetype j = i + 1;
            while (j < n && isIdentifierChar(sql.at(j)))
                ++j;
            if (j < n && sql.at(j) == u'$') {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype close = sql.indexOf(tag, j + 1);
                copyUntil(close < 0 ? n : close + tag.size());
            } else {
                copyUntil(j);
            }
        } else if (c == u'?') {
            out += u'$' + QString::number(++count);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out.toUtf8();
}

// Refuses text that PostgreSQL cannot store, before anything is sent.
void checkStorable(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == 0)
            throw DbInputError(QStringLiteral("Der Text enthält ein Nullzeichen (U+0000), das die "
                                              "Datenbank nicht speichern kann"));
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            throw DbInputError(QStringLiteral(
                "Der Text enthält ein ungültiges Zeichen (ein halbes UTF-16-Ersatzzeichenpaar), "
                "das die Datenbank nicht speichern kann"));
        }
    }
}

struct Param
{
    QByteArray text;
    Oid type = 0; // 0: the server infers the type from the statement
    bool null = false;
};

Param encode(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {{}, 0, true};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {value.toBool() ? "t" : "f", BoolOid};
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return {QByteArray::number(value.toInt()), Int4Oid};
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return {QByteArray::number(value.toLongLong()), Int8Oid};
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return {QByteArray::number(value.toULongLong()), NumericOid};
    case QMetaType::Double:
    case QMetaType::Float:
        return {QByteArray::number(value.toDouble(), 'g', 17), Float8Oid};
    case QMetaType::QDateTime:
        // The program writes its times as local wall-clock time, whatever offset a
        // value carries.
        return {value.toDateTime()
                    .toLocalTime()
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                    .toLatin1()};
    case QMetaType::QDate:
        return {value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1()};
    case QMetaType::QTime:
        return {value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1()};
    case QMetaType::QUuid:
        return {value.toUuid().toByteArray(QUuid::WithoutBraces), UuidOid};
    default: {
        const QString text = value.typeId() == QMetaType::QByteArray
                                 ? QString::fromUtf8(value.toByteArray())
                                 : value.toString();
        checkStorable(text);
        return {text.toUtf8()};
    }
    }
}

int digits(const char*& p, int count)
{
    int v = 0;
    for (int i = 0; i < count && *p >= '0' && *p <= '9'; ++i, ++p)
        v = v * 10 + (*p - '0');
    return v;
}

// "HH:MM:SS[.ffffff][+HH[:MM[:SS]]]" after a date; the offset in seconds, if any.
QDateTime readTimestamp(const char* text, bool withZone)
{
    const char* p = text;
    const int year = digits(p, 4);
    if (*p++ != '-')
        return {}; // infinity, or a year beyond four digits
    const int month = digits(p, 2);
    ++p;
    const int day = digits(p, 2);
    if (*p++ != ' ')
        return {};
    const int hour = digits(p, 2);
    ++p;
    const int minute = digits(p, 2);
    ++p;
    const int second = digits(p, 2);
    qint64 micros = 0;
    if (*p == '.') {
        ++p;
        int scale = 100000;
        while (*p >= '0' && *p <= '9') {
            micros += (*p++ - '0') * scale;
            scale /= 10;
        }
    }
    int offset = 0;
    if (*p == '+' || *p == '-') {
        const int sign = *p++ == '-' ? -1 : 1;
        offset = digits(p, 2) * 3600;
        if (*p == ':') {
            ++p;
            offset += digits(p, 2) * 60;
        }
        if (*p == ':') {
            ++p;
            offset += digits(p, 2);
        }
        offset *= sign;
    }
    if (*p != '\0')
        return {}; // BC dates
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (withZone) {
        return QDateTime(date, time, Qt::OffsetFromUTC, offset)
            .addMSecs((micros + 500) / 1000)
            .toLocalTime();
    }
    return QDateTime(date, time).addMSecs((micros + 500) / 1000);
}

QVariant decode(const char* text, int length, Oid type)
{
    switch (type) {
    case BoolOid:
        return text[0] == 't';
    case Int2Oid:
    case Int4Oid:
        return QByteArray::fromRawData(text, length).toInt();
    case Int8Oid:
    case OidOid:
        return QByteArray::fromRawData(text, length).toLongLong();
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QByteArray::fromRawData(text, length).toDouble();
    case DateOid:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case TimeOid:
        return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs);
    case TimestampOid:
        return readTimestamp(text, false);
    case TimestampTzOid:
        return readTimestamp(text, true);
    default:
        return QString::fromUtf8(text, length);
    }
}

QString trimmedText(const char* text)
{
    return QString::fromUtf8(text).trimmed();
}

// States after which the server has ended, or is about to end, the session.
bool isConnectionState(const QByteArray& sqlState)
{
    return sqlState.startsWith("08") || sqlState == "57P01" || sqlState == "57P02" ||
           sqlState == "57P03";
}

struct BusyFlag
{
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }
    bool& m_flag;
};

} // namespace

struct Database::Statement
{
    QByteArray sql;
    QString keyword;
    QList<Param> params;
};

namespace {

// Outcomes of one attempt at a statement on an open connection.
enum class Outcome
{
    Done,
    LostUnsent,
    LostSent,
    TimedOut
};

} // namespace

Database::Database(const QString& connectionName) : m_name(connectionName) {}

Database::~Database()
{
    drop();
}

void Database::setParams(const ConnectionParams& params)
{
    m_params = params;
}

void Database::open()
{
    if (m_busy)
        throw DbError(
            QStringLiteral("Die Datenbankverbindung ist noch mit einer Anweisung beschäftigt"));
    BusyFlag busy(m_busy);
    drop();
    m_transactionLost = false;
    connect(QDeadlineTimer(qint64(qMax(1, m_params.timeoutSeconds)) * 1000));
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
}

void Database::cancelAndDrop()
{
    if (!m_conn)
        return;
    if (PGcancel* cancel = PQgetCancel(m_conn)) {
        // A stalled link may swallow the cancel request as well: it gets a short while
        // on a thread of its own and is then left to finish or fail alone.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        std::thread([cancel, done] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
            done->set_value();
        }).detach();
        idleUntil(QDeadlineTimer(CancelWaitMs), [&finished] {
            return finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    }
    drop();
}

void Database::connect(const QDeadlineTimer& deadline)
{
    QDeadlineTimer attemptDeadline(qint64(qMax(1, m_params.connectTimeoutSeconds)) * 1000);
    if (deadline.deadline() < attemptDeadline.deadline())
        attemptDeadline = deadline;

    const QByteArray host = m_params.host.toUtf8();
    const QByteArray port = QByteArray::number(m_params.port);
    const QByteArray dbname = m_params.database.toUtf8();
    const QByteArray user = m_params.user.toUtf8();
    const QByteArray password = m_params.password.toUtf8();
    // libpq passes over empty values, which leaves these to its defaults.
    const QByteArray sslMode = m_params.sslMode.toUtf8();
    const QByteArray sslRootCert = QFile::encodeName(m_params.sslRootCert);
    const QByteArray connectTimeout = QByteArray::number(qMax(1, m_params.connectTimeoutSeconds));
    // Data that the peer does not acknowledge within the deadline ends the link.
    const QByteArray userTimeout = QByteArray::number(qMax(1, m_params.timeoutSeconds) * 1000);
    // Keepalives notice a dead peer while the connection is idle, within about a minute.
    const char* keywords[] = {"host",
                              "port",
                              "dbname",
                              "user",
                              "password",
                              "sslmode",
                              "sslrootcert",
                              "connect_timeout",
                              "client_encoding",
                              "options",
                              "application_name",
                              "keepalives",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "tcp_user_timeout",
                              nullptr};
    const char* values[] = {host.constData(),
                            port.constData(),
                            dbname.constData(),
                            user.constData(),
                            password.constData(),
                            sslMode.constData(),
                            sslRootCert.constData(),
                            connectTimeout.constData(),
                            "UTF8",
                            "-c DateStyle=ISO,YMD",
                            "Lingotak",
                            "1",
                            "30",
                            "10",
                            "3",
                            userTimeout.constData(),
                            nullptr};
    PGconn* conn = PQconnectStartParams(keywords, values, 0);
    if (!conn)
        throw DbConnectionError(QStringLiteral("Für die Datenbankverbindung fehlt der Speicher"));
    const qint64 limitMs = attemptDeadline.remainingTime();
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
           state != PGRES_POLLING_FAILED) {
        if (!waitForSocket(PQsocket(conn), state == PGRES_POLLING_WRITING, attemptDeadline)) {
            PQfinish(conn);
            throw DbConnectionError(
                QStringLiteral("Die Datenbank hat nicht innerhalb von %1 Sekunden geantwortet")
                    .arg((limitMs + 999) / 1000));
        }
        state = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString error = trimmedText(PQerrorMessage(conn));
        PQfinish(conn);
        throw DbConnectionError(error);
    }
    PQsetnonblocking(conn, 1);
    // Server notices would go to standard error; the program keeps no log but its table.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    m_conn = conn;
    m_inTransaction = false;
}

bool Database::idleLinkAlive()
{
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    // An idle connection receives nothing unless the server says goodbye (a restart,
    // a terminated session) or the link ends; either is noticed here, before the
    // statement is sent, so that any statement may go to a new connection instead.
    pollfd p{PQsocket(m_conn), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        if (!PQconsumeInput(m_conn))
            return false;
        while (PGnotify* notice = PQnotifies(m_conn))
            PQfreemem(notice);
    }
    return PQstatus(m_conn) == CONNECTION_OK;
}

namespace {

struct Refusal
{
    QString text;
    QByteArray sqlState;
    QByteArray constraint;
};

} // namespace

// One try on the open connection: send, wait for every result, convert the rows.
// Throws DbError when the server refuses the statement.
static Outcome collect(PGconn* conn, const QDeadlineTimer& deadline, Rows& rows, QString& lostText,
                       Refusal& refusal);

// One try on the open connection: prepare the statement unless this connection has
// it already, run it, wait for every result, convert the rows. A refusal of the
// server is handed back in refusal.
static Outcome attemptOn(PGconn* conn, const QByteArray& sql, const QByteArray& name, bool prepare,
                         int paramCount, const Oid* types, const char* const* values,
                         const QDeadlineTimer& deadline, Rows& rows, QString& lostText,
                         Refusal& refusal)
{
    if (prepare) {
        if (!PQsendPrepare(conn, name.constData(), sql.constData(), paramCount, types)) {
            lostText = trimmedText(PQerrorMessage(conn));
            if (PQstatus(conn) == CONNECTION_BAD)
                return Outcome::LostUnsent;
            refusal.text = lostText;
            return Outcome::Done;
        }
        const Outcome prepared = collect(conn, deadline, rows, lostText, refusal);
        if (prepared == Outcome::LostSent)
            return Outcome::LostUnsent; // preparing changes nothing
        if (prepared != Outcome::Done || !refusal.text.isEmpty() || !refusal.sqlState.isEmpty())
            return prepared;
    }
    if (!PQsendQueryPrepared(conn, name.constData(), paramCount, values, nullptr, nullptr, 0)) {
        lostText = trimmedText(PQerrorMessage(conn));
        if (PQstatus(conn) == CONNECTION_BAD)
            return Outcome::LostUnsent;
        refusal.text = lostText;
        return Outcome::Done;
    }
    return collect(conn, deadline, rows, lostText, refusal);
}

// Sends what is queued and waits for every result of it.
static Outcome collect(PGconn* conn, const QDeadlineTimer& deadline, Rows& rows, QString& lostText,
                       Refusal& refusal)
{
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed == 0)
            break;
        if (flushed < 0) {
            // Sync, the last message, did not leave: the server commits nothing of it.
            lostText = trimmedText(PQerrorMessage(conn));
            return Outcome::LostUnsent;
        }
        if (!waitForSocket(PQsocket(conn), true, deadline))
            return Outcome::TimedOut;
    }

    QStringList columns;
    QList<QVariantList> data;
    for (;;) {
        while (PQisBusy(conn)) {
            if (!waitForSocket(PQsocket(conn), false, deadline))
                return Outcome::TimedOut;
            if (!PQconsumeInput(conn))
                break;
        }
        if (PQstatus(conn) == CONNECTION_BAD) {
            lostText = trimmedText(PQerrorMessage(conn));
            return Outcome::LostSent;
        }
        PGresult* result = PQgetResult(conn);
        if (!result)
            break;
        switch (PQresultStatus(result)) {
        case PGRES_TUPLES_OK: {
            const int fields = PQnfields(result);
            const int count = PQntuples(result);
            columns.clear();
            data.clear();
            data.reserve(count);
            QList<Oid> types;
            for (int f = 0; f < fields; ++f) {
                columns.append(QString::fromUtf8(PQfname(result, f)));
                types.append(PQftype(result, f));
            }
            for (int r = 0; r < count; ++r) {
                QVariantList row;
                row.reserve(fields);
                for (int f = 0; f < fields; ++f) {
                    if (PQgetisnull(result, r, f))
                        row.append(QVariant());
                    else
                        row.append(decode(PQgetvalue(result, r, f), PQgetlength(result, r, f),
                                          types.at(f)));
                }
                data.append(std::move(row));
            }
            break;
        }
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            break;
        default:
            if (refusal.text.isEmpty() && refusal.sqlState.isEmpty()) {
                const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
                refusal.text =
                    primary ? trimmedText(primary) : trimmedText(PQresultErrorMessage(result));
                if (refusal.text.isEmpty())
                    refusal.text = trimmedText(PQerrorMessage(conn));
                refusal.sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
                refusal.constraint = PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME);
            }
            break;
        }
        PQclear(result);
    }
    if (PQstatus(conn) == CONNECTION_BAD || isConnectionState(refusal.sqlState)) {
        lostText = refusal.text.isEmpty() ? trimmedText(PQerrorMessage(conn)) : refusal.text;
        refusal = {};
        return Outcome::LostSent;
    }
    rows = Rows(std::move(columns), std::move(data));
    return Outcome::Done;
}

Rows Database::run(const Statement& statement, Repeat repeat)
{
    if (m_busy)
        throw DbError(
            QStringLiteral("Die Datenbankverbindung ist noch mit einer Anweisung beschäftigt"));
    BusyFlag busy(m_busy);
    m_lastSqlState.clear();
    m_lastConstraint.clear();

    if (m_transactionLost) {
        const QString& word = statement.keyword;
        if (word == QStringLiteral("ROLLBACK") || word == QStringLiteral("ABORT")) {
            m_transactionLost = false;
            return {}; // the server has rolled back already
        }
        if (word != QStringLiteral("BEGIN") && word != QStringLiteral("START")) {
            if (word == QStringLiteral("COMMIT") || word == QStringLiteral("END"))
                m_transactionLost = false;
            throw DbConnectionError(TransactionLostText);
        }
        m_transactionLost = false;
    }

    const int count = int(statement.params.size());
    QList<Oid> types(count);
    QList<const char*> values(count);
    for (int i = 0; i < count; ++i) {
        const Param& p = statement.params.at(i);
        types[i] = p.type;
        values[i] = p.null ? nullptr : p.text.constData();
    }

    const QDeadlineTimer deadline(qint64(qMax(1, m_params.timeoutSeconds)) * 1000);
    bool linkLost = false;
    int pauseMs = FirstPauseMs;
    // Waits before the next try after a lost link; false when the deadline comes first.
    auto pauseBeforeRetry = [&] {
        if (deadline.remainingTime() <= pauseMs)
            return false;
        idleUntil(QDeadlineTimer(pauseMs));
        pauseMs = qMin(pauseMs * 2, LongestPauseMs);
        return true;
    };

    for (;;) {
        if (m_conn && !idleLinkAlive()) {
            const bool inTransaction = m_inTransaction;
            drop();
            if (inTransaction) {
                m_transactionLost = true;
                throw DbConnectionError(TransactionLostText);
            }
            linkLost = true;
        }
        if (!m_conn) {
            try {
                connect(deadline);
            } catch (const DbConnectionError&) {
                // A server that went away is waited for: a restart takes seconds. One
                // that could not be reached from the start is reported at once.
                if (!linkLost || !pauseBeforeRetry())
                    throw;
                continue;
            }
        }

        const bool inTransaction = m_inTransaction;
        Rows rows;
        QString lostText;
        Refusal refusal;
        // Each statement is prepared once per connection, so that the server plans it
        // once, as long as its values keep their types.
        QByteArray key = statement.sql;
        for (const Oid type : types)
            key += ' ' + QByteArray::number(type);
        QByteArray name = m_prepared.value(key);
        const bool prepare = name.isEmpty();
        if (prepare)
            name = "lt_" + QByteArray::number(++m_preparedCount);
        const Outcome outcome =
            attemptOn(m_conn, statement.sql, name, prepare, count, types.constData(),
                      values.constData(), deadline, rows, lostText, refusal);
        if (outcome == Outcome::Done && prepare && refusal.text.isEmpty() &&
            refusal.sqlState.isEmpty())
            m_prepared.insert(key, name);
        if (outcome == Outcome::Done && !prepare && !refusal.sqlState.isEmpty()) {
            // The next use prepares it afresh, should the refusal concern the plan.
            m_prepared.remove(key);
        }
        switch (outcome) {
        case Outcome::Done:
            m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
            if (!refusal.text.isEmpty() || !refusal.sqlState.isEmpty()) {
                m_lastSqlState = refusal.sqlState;
                m_lastConstraint = refusal.constraint;
                throw DbError(refusal.text, refusal.sqlState);
            }
            return rows;
        case Outcome::TimedOut:
            cancelAndDrop();
            if (inTransaction)
                m_transactionLost = true;
            throw DbConnectionError(
                QStringLiteral("Die Datenbank hat nicht innerhalb von %1 Sekunden geantwortet")
                    .arg(qMax(1, m_params.timeoutSeconds)));
        case Outcome::LostUnsent:
        case Outcome::LostSent:
            drop();
            if (inTransaction) {
                m_transactionLost = true;
                throw DbConnectionError(TransactionLostText);
            }
            if (outcome == Outcome::LostSent && repeat != Repeat::Always)
                throw DbConnectionError(lostText);
            linkLost = true;
            if (!pauseBeforeRetry())
                throw DbConnectionError(lostText);
            break;
        }
    }
}

Database::Statement Database::statement(const QString& sql, const QVariantList& values)
{
    Statement s;
    int placeholders = 0;
    s.sql = numberedPlaceholders(sql, placeholders);
    if (placeholders != values.size())
        throw DbError(QStringLiteral("Die Anweisung hat %1 Platzhalter, aber %2 Werte")
                          .arg(placeholders)
                          .arg(values.size()));
    s.keyword = leadingKeyword(sql);
    s.params.reserve(values.size());
    for (const QVariant& v : values)
        s.params.append(encode(v));
    return s;
}

Rows Database::exec(const QString& sql, const QVariantList& values)
{
    const Statement s = statement(sql, values);
    // Reads, and the program's updates, which set values on rows chosen by key, give
    // the same rows when repeated; anything else is sent again only when it surely
    // never reached the server.
    static const QStringList repeatable{QStringLiteral("SELECT"), QStringLiteral("VALUES"),
                                        QStringLiteral("TABLE"), QStringLiteral("SHOW"),
                                        QStringLiteral("UPDATE")};
    return run(s, repeatable.contains(s.keyword) ? Repeat::Always : Repeat::IfUnsent);
}

Rows Database::execRepeatable(const QString& sql, const QVariantList& values)
{
    return run(statement(sql, values), Repeat::Always);
}

qint64 Database::insertOnce(const QUuid& receipt, const QString& insertSql,
                            const QVariantList& values)
{
    if (leadingKeyword(insertSql) != QStringLiteral("INSERT"))
        throw DbError(QStringLiteral("insertOnce erwartet eine INSERT-Anweisung"));
    if (receipt.isNull())
        throw DbError(QStringLiteral("insertOnce erwartet eine Quittung"));

    // The row and its receipt are written by one statement, so both or neither are
    // stored; a second receipt row with the same key is refused by its primary key.
    QString sql = QStringLiteral("WITH lt_row AS (") + insertSql +
                  QStringLiteral("), lt_receipt AS (INSERT INTO write_receipt (receipt, row_id, "
                                 "written_at) SELECT ?, lt_row.*, now() FROM lt_row)");
    if (m_pruneDue) {
        // Receipts only guard resends, which happen within seconds; a month is ample.
        // A small batch per run keeps this cheap, and parallel runs skip each other's rows.
        sql += QStringLiteral(
            ", lt_prune AS (DELETE FROM write_receipt WHERE receipt IN (SELECT receipt "
            "FROM write_receipt WHERE written_at < now() - interval '30 days' "
            "ORDER BY written_at LIMIT 200 FOR UPDATE SKIP LOCKED))");
    }
    sql += QStringLiteral(" SELECT lt_row.* FROM lt_row");
    QVariantList all = values;
    all.append(receipt);
    const Statement s = statement(sql, all);
    try {
        const Rows rows = run(s, Repeat::Always);
        m_pruneDue = false;
        return rows.valueAt(0).toLongLong();
    } catch (const DbConnectionError&) {
        throw;
    } catch (const DbInputError&) {
        throw;
    } catch (const DbError&) {
        if (m_lastSqlState != "23505" || m_lastConstraint != "write_receipt_pkey")
            throw;
    }
    // An earlier send of this write was stored; its answer was lost on the way.
    const Rows earlier = run(
        statement(QStringLiteral("SELECT row_id FROM write_receipt WHERE receipt = ?"), {receipt}),
        Repeat::Always);
    return earlier.valueAt(0).toLongLong();
}
