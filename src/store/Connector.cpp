#include "store/Connector.h"

#include "store/DbError.h"
#include "store/SocketWait.h"

#include <QFile>
#include <QStringList>
#include <libpq-fe.h>

#include <thread>

namespace Connector {

namespace {

// Every session reads and writes dates as ISO text.
const QPair<QString, QString> DateStyle{QStringLiteral("DateStyle"), QStringLiteral("ISO,YMD")};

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

QByteArray startupOptions(const QList<QPair<QString, QString>>& settings)
{
    QByteArray out;
    for (const auto& [name, value] : settings) {
        QByteArray escaped;
        for (const char c : (name + u'=' + value).toUtf8()) {
            if (c == ' ' || c == '\\')
                escaped += '\\';
            escaped += c;
        }
        if (!out.isEmpty())
            out += ' ';
        out += "-c " + escaped;
    }
    return out;
}

QList<QPair<QByteArray, QByteArray>> keywords(const ConnectionParams& p)
{
    QByteArray ports;
    if (p.ports.isEmpty()) {
        ports = QByteArray::number(p.port);
    } else {
        for (const int port : p.ports)
            ports += (ports.isEmpty() ? "" : ",") + QByteArray::number(port);
    }
    QList<QPair<QString, QString>> settings{DateStyle};
    settings += p.sessionSettings;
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
        {"options", startupOptions(settings)},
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

PGconn* open(const ConnectionParams& params, const QDeadlineTimer& deadline)
{
    // connect_timeout bounds each host's attempt for libpq; the deadline bounds them all.
    QDeadlineTimer attemptDeadline(qint64(qMax(1, params.connectTimeoutSeconds)) * 1000 *
                                   qMax<qsizetype>(1, params.host.count(u',') + 1));
    if (deadline.deadline() < attemptDeadline.deadline())
        attemptDeadline = deadline;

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
    const qint64 limitMs = attemptDeadline.remainingTime();
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
           state != PGRES_POLLING_FAILED) {
        if (!waitForSocket(PQsocket(conn), state == PGRES_POLLING_WRITING, attemptDeadline)) {
            PQfinish(conn);
            throw DbConnectionError(
                QStringLiteral("Die Datenbank hat nicht innerhalb von %1 Sekunden geantwortet")
                    .arg((limitMs + 999) / 1000),
                QByteArrayLiteral("08001"));
        }
        state = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw DbConnectionError(germanReason(error, params), QByteArrayLiteral("08001"));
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

} // namespace Connector
