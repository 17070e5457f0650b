/*
 * Runs a private PgBouncer in front of a test database, configured from the ini in docs so that
 * the tests exercise the documented settings. The constructor writes a user list and an adapted
 * ini into a temporary folder, starts the process and returns only once the port accepts
 * connections. Tests then pass their parameters through through() to reach the server by way of
 * the pooler, and use entry() for the name of a particular database entry. The destructor stops
 * the process.
 */
#include "support/TestPooler.h"

#include "support/Ports.h"
#include "support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

namespace {

// The database the ini's entries name.
const QString GuideDatabase = QStringLiteral("dblingotak");

[[noreturn]] void fail(const QString& text)
{
    qFatal("%s", qPrintable(text));
}

void write(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        fail(QStringLiteral("Cannot write ") + path);
}

// PgBouncer refuses to run as root; the cluster's owner runs it then.
const passwd* runAs()
{
    // Null means that the current user can run the pooler directly.
    return geteuid() == 0 ? getpwnam("postgres") : nullptr;
}

} // namespace

QString TestPooler::deployableIni()
{
    QFile file(TestDatabase::sourceFile(QStringLiteral("docs/pgbouncer.ini")));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read docs/pgbouncer.ini"));
    return QString::fromUtf8(file.readAll());
}

QString TestPooler::iniText(const QMap<QString, QString>& settings, const QString& databases)
{
    QStringList out;
    // Settings not yet met in the ini; what is left after the loop has no line to replace.
    QMap<QString, QString> missing = settings;
    QString section;
    for (const QString& line : deployableIni().split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            section = trimmed;
            out << line;
            if (section == QStringLiteral("[databases]"))
                out << databases;
            continue;
        }
        // The ini's own entries are dropped, since the replacement was put in right below the
        // section's heading.
        if (section == QStringLiteral("[databases]"))
            continue;
        const QString key = trimmed.section(u'=', 0, 0).trimmed();
        // A setting is replaced where it stands: with listen_port set to 40001, "listen_port =
        // 6432" becomes "listen_port = 40001". Lines commented out with a semicolon are copied
        // unchanged and do not count as the setting.
        if (!trimmed.startsWith(u';') && settings.contains(key)) {
            out << key + QStringLiteral(" = ") + settings.value(key);
            missing.remove(key);
            continue;
        }
        out << line;
    }
    // These lines follow the ini's last line and so belong to whichever section comes last there.
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        out << it.key() + QStringLiteral(" = ") + it.value();
    return out.join(u'\n');
}

TestPooler::TestPooler(TestDatabase& db, const QStringList& logins,
                       const QMap<QString, QString>& settings, Entries entries)
    : m_database(db.name())
{
    if (!m_dir.isValid())
        fail(QStringLiteral("No temporary folder for the pooler"));
    const ConnectionParams server = db.ownerParams();
    m_port = closedPort();

    // The logins' SCRAM secrets of the test password, taken from the server once:
    // PgBouncer checks the program's password against them.
    QStringList users;
    for (const QString& login : logins) {
        // Only a superuser may read pg_authid, which is how the fixture's query runs. A login has
        // to have its password before this point.
        const QString secret =
            db.query(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = ?"), {login})
                .text(QStringLiteral("rolpassword"));
        users << QStringLiteral("\"%1\" \"%2\"").arg(login, secret);
    }
    const QString dir = m_dir.path();
    write(dir + QStringLiteral("/userlist.txt"), users.join(u'\n') + u'\n');

    QMap<QString, QString> all{
        {QStringLiteral("listen_addr"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("listen_port"), QString::number(m_port)},
        {QStringLiteral("unix_socket_dir"), QString()},
        {QStringLiteral("logfile"), dir + QStringLiteral("/pgbouncer.log")},
        {QStringLiteral("pidfile"), dir + QStringLiteral("/pgbouncer.pid")},
        {QStringLiteral("auth_file"), dir + QStringLiteral("/userlist.txt")},
    };
    // The caller's settings come last and win over the defaults above. Overriding listen_port
    // would part the pooler from m_port, which the probe and through() use.
    all.insert(settings);
    const QString ini = dir + QStringLiteral("/pgbouncer.ini");
    // As the guide sets it up: the pooler reaches the server over its local socket as
    // the first login, which the server admits by the socket alone (peer there,
    // trust on the test cluster), so the login's server password plays no part.
    // Without the cluster's folder it goes over TCP with the login's own secret.
    const QString socketDir = qEnvironmentVariable("LT_PGDATA");
    // The socket way needs both the folder and a first login to connect as; if either is missing,
    // TCP is used.
    const bool bySocket = !socketDir.isEmpty() && !logins.isEmpty();
    QString databases =
        bySocket ? QStringLiteral("* = host=%1 port=%2 user=%3")
                       .arg(socketDir)
                       .arg(server.port)
                       .arg(logins.first())
                 : QStringLiteral("* = host=%1 port=%2").arg(server.host).arg(server.port);
    // The single wildcard entry passes any database name on to the server; the guide's entries
    // replace it with named ones that keep their own pool settings.
    if (entries == Entries::TheGuides)
        databases = guideEntries(bySocket ? socketDir : server.host, server.port,
                                 bySocket ? logins.first() : QString());
    write(ini, iniText(all, databases));

    QStringList args;
    // The temporary folder and its files belong to root here, so they are handed over before the
    // pooler gives up root and has to read and write them.
    if (const passwd* owner = runAs()) {
        for (const QString& path : {dir, dir + QStringLiteral("/userlist.txt"), ini})
            if (chown(QFile::encodeName(path).constData(), owner->pw_uid, owner->pw_gid) != 0)
                fail(QStringLiteral("Cannot hand ") + path + QStringLiteral(" to postgres"));
        args << QStringLiteral("-u") << QStringLiteral("postgres");
    }
    args << ini;
    // The pooler's output goes straight to the test's own, so no pipe has to be read.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QStringLiteral("/usr/sbin/pgbouncer"), args);
    if (!m_process.waitForStarted(10000))
        fail(QStringLiteral("pgbouncer did not start: ") + m_process.errorString());
    const QDeadlineTimer ready(20000);
    // A started process may not listen yet, so the port is tried until a connection succeeds. A
    // pooler that has exited ends the wait early, with its log in the message.
    for (;;) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (probe.waitForConnected(500))
            break;
        if (ready.hasExpired() || m_process.state() != QProcess::Running)
            fail(QStringLiteral("pgbouncer does not listen: ") + log());
        QThread::msleep(50);
    }
}

TestPooler::~TestPooler()
{
    m_process.terminate();
    // The pooler gets ten seconds to end by itself before it is killed.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

ConnectionParams TestPooler::through(ConnectionParams params) const
{
    params.host = QStringLiteral("127.0.0.1");
    params.port = m_port;
    // A list of ports for several hosts would no longer match the single host set here.
    params.ports.clear();
    return params;
}

QString TestPooler::entry(const QString& guideName) const
{
    // The guide's prefix is cut off by length and the rest kept: for a test database lt_x_1,
    // dblingotak_a becomes lt_x_1_a, and dblingotak alone becomes lt_x_1.
    return m_database + guideName.mid(GuideDatabase.size());
}

// The ini's database entries, each with its own settings, led to the test database:
// names and dbname with the test database's name for dblingotak, host, port and
// user this machine's (no user: the client's own login with its secret).
QString TestPooler::guideEntries(const QString& host, int port, const QString& user) const
{
    // Matches the parts of an entry that say where it leads, so that only its other settings
    // remain: "host=db port=5432 pool_size=5" leaves "pool_size=5".
    static const QRegularExpression where(QStringLiteral("\\b(host|port|dbname|user)=\\S+"));
    QStringList out;
    bool inDatabases = false;
    for (const QString& line : deployableIni().split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'['))
            inDatabases = trimmed == QStringLiteral("[databases]");
        if (!inDatabases || trimmed.isEmpty() || trimmed.startsWith(u';') ||
            trimmed.startsWith(u'['))
            continue;
        const QString name = trimmed.section(u'=', 0, 0).trimmed();
        // entry() cuts the prefix without checking it, so a name that starts otherwise must stop
        // here.
        if (!name.startsWith(GuideDatabase))
            fail(QStringLiteral("An entry of docs/pgbouncer.ini not for dblingotak: ") + name);
        // Everything after the first equals sign is kept, including the equals signs of the single
        // settings.
        QString settings = trimmed.section(u'=', 1).trimmed();
        settings.replace(where, QString());
        QString to =
            QStringLiteral("host=%1 port=%2 dbname=%3").arg(host).arg(port).arg(m_database);
        if (!user.isEmpty())
            to += QStringLiteral(" user=") + user;
        // simplified() closes the gaps that the removed parts leave.
        out << entry(name) + QStringLiteral(" = ") + to + u' ' + settings.simplified();
    }
    return out.join(u'\n');
}

QString TestPooler::log() const
{
    QFile file(m_dir.path() + QStringLiteral("/pgbouncer.log"));
    // A log that cannot be opened gives an empty string, so this can be used in failure messages
    // before the pooler has written anything.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
