#include "store/Connector.h"

#include "store/Backoff.h"
#include "store/DbError.h"
#include "store/SocketWait.h"

#include <QFile>
#include <QStringList>
#include <libpq-fe.h>

#include <atomic>
#include <thread>

namespace Connector {

namespace {

// Pauses between logins that found no free connection.
constexpr int FirstLoginPauseMs = 100;
constexpr int LongestLoginPauseMs = 1000;

QString hostsAndPorts(const ConnectionParams& p)
{
    QStringList hosts = p.host.split(u',');
    QStringList out;
    for (int i = 0; i < hosts.size(); ++i) {
        const int port = p.ports.isEmpty() ? p.port : p.ports.value(i, p.ports.constLast());
        out << QStringLiteral("%1:%2").arg(hosts.at(i).trimmed()).arg(port);
    }
    return out.join(QStringLiteral(", "));
}

// libpq's reason, told in German; its own text follows only where no case fits.
QString germanReason(const QString& libpqText, const ConnectionParams& p)
{
    const QString servers = hostsAndPorts(p);
    auto has = [&](const char* part) {
        return libpqText.contains(QLatin1String(part), Qt::CaseInsensitive);
    };
    if (has("password authentication failed") || has("no password supplied") ||
        has("authentication failed"))
        return QStringLiteral("Die Datenbank hat die Anmeldung als „%1“ abgelehnt (Benutzername "
                              "oder Passwort falsch)")
            .arg(p.user);
    if (has("database \"") && has("does not exist"))
        return QStringLiteral("Die Datenbank „%1“ gibt es auf dem Server %2 nicht")
            .arg(p.database, servers);
    if (has("read-only") || has("read only") || has("is in hot standby"))
        return QStringLiteral("Keiner der Datenbankserver %1 nimmt Änderungen an").arg(servers);
    if (has("starting up") || has("shutting down") || has("recovery mode") ||
        has("not yet accepting connections"))
        return QStringLiteral("Der Datenbankserver %1 startet gerade oder hält an").arg(servers);
    if (has("too many clients") || has("too many connections") || has("remaining connection"))
        return QStringLiteral("Der Datenbankserver %1 hat keine freie Verbindung mehr")
            .arg(servers);
    if (has("could not translate host name"))
        return QStringLiteral("Den Datenbankserver %1 gibt es nicht (der Name ist unbekannt)")
            .arg(servers);
    if (has("connection refused"))
        return QStringLiteral("Der Datenbankserver %1 nimmt keine Verbindungen an").arg(servers);
    if (has("timeout expired") || has("timed out"))
        return QStringLiteral("Der Datenbankserver %1 hat nicht rechtzeitig geantwortet")
            .arg(servers);
    if (has("ssl") || has("certificate"))
        return QStringLiteral("Die verschlüsselte Verbindung zum Datenbankserver %1 ist nicht "
                              "möglich (%2)")
            .arg(servers, libpqText.section(u'\n', 0, 0));
    return QStringLiteral("Keine Verbindung zum Datenbankserver %1 möglich (%2)")
        .arg(servers, libpqText.section(u'\n', 0, 0));
}

} // namespace

QList<QPair<QByteArray, QByteArray>> keywords(const ConnectionParams& p)
{
    QByteArray ports;
    if (p.ports.isEmpty()) {
        ports = QByteArray::number(p.port);
    } else {
        for (const int port : p.ports)
            ports += (ports.isEmpty() ? "" : ",") + QByteArray::number(port);
    }
    // libpq passes over empty values, which leaves them to its defaults.
    return {
        {"host", p.host.toUtf8()},
        {"port", ports},
        {"dbname", p.database.toUtf8()},
        {"user", p.user.toUtf8()},
        {"sslmode", p.sslMode.toUtf8()},
        {"sslrootcert", QFile::encodeName(p.sslRootCert)},
        {"connect_timeout", QByteArray::number(qMax(1, p.connectTimeoutSeconds))},
        {"client_encoding", "UTF8"},
        {"application_name", "Lingotak"},
        // Of several hosts, the first that takes writes: a standby is passed over
        // until it has been promoted.
        {"target_session_attrs", "read-write"},
        // Keepalives notice a dead peer while the connection is idle, within about a
        // minute; data the peer does not acknowledge within the deadline ends the link.
        {"keepalives", "1"},
        {"keepalives_idle", "30"},
        {"keepalives_interval", "10"},
        {"keepalives_count", "3"},
        {"tcp_user_timeout", QByteArray::number(qMax(1, p.timeoutSeconds) * 1000)},
    };
}

QDeadlineTimer connectDeadline(const ConnectionParams& params)
{
    return QDeadlineTimer(qint64(qMax(1, params.connectTimeoutSeconds)) * 1000 *
                          qMax<qsizetype>(1, params.host.count(u',') + 1));
}

namespace {

// The server, or a pooler in front of it, has no connection free for the login now.
bool noConnectionFree(const QString& libpqText)
{
    for (const char* part : {"too many clients", "too many connections", "remaining connection",
                             "no more connections allowed", "cannot connect to server"})
        if (libpqText.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

// One login; null with the reason in error when it fails, or when the deadline comes.
PGconn* tryLogin(const ConnectionParams& params, const QDeadlineTimer& deadline, QString& error)
{
    QList<QPair<QByteArray, QByteArray>> pairs = keywords(params);
    pairs.append({"password", params.password.toUtf8()});
    QList<const char*> keys;
    QList<const char*> values;
    for (const auto& [key, value] : pairs) {
        keys << key.constData();
        values << value.constData();
    }
    keys << nullptr;
    values << nullptr;

    PGconn* conn = PQconnectStartParams(keys.constData(), values.constData(), 0);
    if (!conn)
        throw DbConnectionError(QStringLiteral("Für die Datenbankverbindung fehlt der Speicher"),
                                QByteArrayLiteral("08001"));
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
           state != PGRES_POLLING_FAILED) {
        if (!waitForSocket(PQsocket(conn), state == PGRES_POLLING_WRITING, deadline)) {
            PQfinish(conn);
            error.clear();
            return nullptr;
        }
        state = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

} // namespace

PGconn* open(const ConnectionParams& params, const QDeadlineTimer& deadline)
{
    // connect_timeout bounds each host's attempt for libpq; the connection's own wait
    // bounds them all, and the caller's deadline that wait.
    QDeadlineTimer connectBy = connectDeadline(params);
    if (deadline.deadline() < connectBy.deadline())
        connectBy = deadline;
    const qint64 limitMs = connectBy.remainingTime();
    const QString seconds = QString::number((limitMs + 999) / 1000);

    Backoff pauses(FirstLoginPauseMs, LongestLoginPauseMs);
    PGconn* conn = nullptr;
    for (;;) {
        QString error;
        conn = tryLogin(params, connectBy, error);
        if (conn)
            break;
        if (error.isEmpty())
            throw DbConnectionError(
                QStringLiteral("Der Datenbankserver %1 hat die Verbindung nicht innerhalb von %2 "
                               "Sekunden angenommen; er ist vermutlich ausgelastet")
                    .arg(hostsAndPorts(params), seconds),
                QByteArrayLiteral("08001"));
        if (!noConnectionFree(error))
            throw DbConnectionError(germanReason(error, params), QByteArrayLiteral("08001"));
        // Many clients turned away together come back spread out.
        const int pauseMs = pauses.next();
        if (connectBy.remainingTime() <= pauseMs)
            throw DbConnectionError(
                QStringLiteral("Der Datenbankserver %1 ist ausgelastet: innerhalb von %2 "
                               "Sekunden war keine Verbindung für die Anmeldung frei")
                    .arg(hostsAndPorts(params), seconds),
                QByteArrayLiteral("53300"));
        idleUntil(QDeadlineTimer(pauseMs));
    }
    PQsetnonblocking(conn, 1);
    // Server notices would go to standard error; the program keeps no log but its table.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

void cancelAndClose(PGconn* conn)
{
    if (!conn)
        return;
    // A stalled link may swallow the cancel request as well; nobody waits for it, so
    // that the caller's deadline holds. The request needs nothing of the connection.
    if (PGcancel* cancel = PQgetCancel(conn)) {
        std::thread([cancel] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }).detach();
    }
    PQfinish(conn);
}

struct CancelRequest::State
{
    std::atomic<bool> finished = false;
    std::atomic<bool> delivered = false;
};

CancelRequest::CancelRequest(PGconn* conn) : m_state(std::make_shared<State>())
{
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel) {
        m_state->finished = true;
        return;
    }
    std::thread([cancel, state = m_state] {
        char error[256];
        state->delivered = PQcancel(cancel, error, sizeof error) == 1;
        state->finished = true;
        PQfreeCancel(cancel);
    }).detach();
}

bool CancelRequest::finished() const
{
    return m_state->finished;
}

bool CancelRequest::delivered() const
{
    return m_state->delivered;
}

} // namespace Connector
