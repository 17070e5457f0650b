/*
 * Creates a uniquely named database, loads the schema and roles, and hands out parameters for the
 * restricted logins and the superuser. Three connections share the work: m_admin stays on the
 * "postgres" database to create and drop the test database, m_fixture runs single statements with
 * bound values, and m_script is a raw libpq connection for scripts of several statements. The
 * server restart is static and separate from any one database: startRestart launches it and
 * waitForRestart collects the result.
 */
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <libpq-fe.h>

namespace {

// One restart at a time for the whole test program, shared by the static methods; null when none
// is waiting to be collected.
QProcess* restartProcess = nullptr;

// qFatal ends the program, so callers need no path for going on after a failure.
[[noreturn]] void fail(const QString& text)
{
    qFatal("%s", qPrintable(text));
}

// Fixture and administration statements may take long on a busy machine.
constexpr int FixtureTimeoutSeconds = 300;

const QString ClientLogin = QStringLiteral("lt_test_client");
const QString VerifyLogin = QStringLiteral("lt_test_verify");
const QString AdminToolLogin = QStringLiteral("lt_test_admin");

QString readSource(const QString& relativePath)
{
    QFile file(TestDatabase::sourceFile(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read ") + relativePath);
    return QString::fromUtf8(file.readAll());
}

} // namespace

ConnectionParams TestDatabase::serverParams()
{
    const QString host = qEnvironmentVariable("LT_PGHOST");
    // The host has no default, unlike the port and the user, so that a test never picks a server
    // by accident.
    if (host.isEmpty())
        fail(QStringLiteral("LT_PGHOST is not set: run the tests through scripts/test"));
    ConnectionParams p;
    p.host = host;
    p.port = qEnvironmentVariable("LT_PGPORT", QStringLiteral("5432")).toInt();
    p.user = qEnvironmentVariable("LT_PGUSER", QStringLiteral("postgres"));
    p.password = qEnvironmentVariable("LT_PGPASSWORD");
    p.database = QStringLiteral("postgres");
    return p;
}

QString TestDatabase::sourceFile(const QString& relativePath)
{
    return QStringLiteral(LT_SOURCE_DIR) + u'/' + relativePath;
}

TestDatabase::TestDatabase(const QString& tag)
{
    m_params = serverParams();
    // Ten hex digits of a random UUID keep test programs on one server apart: the tag "Store"
    // gives a name such as lt_store_3f9a0c17be.
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString dbName = QStringLiteral("lt_%1_%2").arg(tag.toLower(), unique);
    ConnectionParams admin = m_params;
    // The longer timeout goes into copies only; the parameters handed to tests keep the usual one.
    admin.timeoutSeconds = FixtureTimeoutSeconds;
    m_admin = std::make_unique<Database>(QStringLiteral("lt_admin_") + unique);
    m_admin->setParams(admin);
    try {
        // The name is made here of letters, digits and underscores.
        m_admin->exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(dbName));
    } catch (const std::exception& e) {
        fail(QStringLiteral("Test database server: ") + QString::fromUtf8(e.what()));
    }
    m_params.database = dbName;
    // This copy has to be taken after the database name is set and before the user is changed to
    // the client login below.
    m_ownerParams = m_params;
    ConnectionParams fixture = m_params;
    fixture.timeoutSeconds = FixtureTimeoutSeconds;
    m_fixture = std::make_unique<Database>(QStringLiteral("lt_fixture_") + unique);
    m_fixture->setParams(fixture);
    m_fixture->open();

    run(readSource(QStringLiteral("db/schema.sql")));
    // The roles must exist before createLogin grants them to the logins.
    run(readSource(QStringLiteral("db/roles.sql")));
    createLogin(ClientLogin, QStringLiteral("lingotak_client"));
    createLogin(VerifyLogin, QStringLiteral("lingotak_verify"));
    createLogin(AdminToolLogin, QStringLiteral("lingotak_admin"));
    // From here params() names the restricted login. The password stays the same, because
    // createLogin gave that login the superuser's.
    m_params.user = ClientLogin;
}

// Logins are shared by all test databases of the server; each gets the run's password.
void TestDatabase::createLogin(const QString& login, const QString& role)
{
    // CREATE ROLE has no IF NOT EXISTS, so the block swallows the error for a login that is
    // already there. The unique violation comes up when two test programs create the same login at
    // the same moment.
    run(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; "
                       "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$")
            .arg(login));
    // ALTER ROLE takes no bound values. The server therefore builds the statement text itself,
    // quoting the login as an identifier and the password as a literal, and the result is run as a
    // second step.
    const QString alter =
        query(QStringLiteral("SELECT format('ALTER ROLE %I PASSWORD %L', ?::text, "
                             "?::text) AS sql"),
              {login, m_params.password})
            .text(QStringLiteral("sql"));
    run(alter);
    run(QStringLiteral("GRANT %1 TO %2").arg(role, login));
}

ConnectionParams TestDatabase::verifyParams() const
{
    ConnectionParams p = m_params;
    p.user = VerifyLogin;
    return p;
}

ConnectionParams TestDatabase::adminToolParams() const
{
    ConnectionParams p = m_params;
    p.user = AdminToolLogin;
    return p;
}

TestDatabase::~TestDatabase()
{
    // Both connections to the test database are closed before it is dropped; FORCE ends those that
    // tests may have left open. The drop goes through m_admin because a session cannot drop the
    // database it is connected to.
    if (m_script)
        PQfinish(m_script);
    m_fixture.reset();
    try {
        m_admin->exec(
            QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_params.database));
    } catch (const std::exception&) {
        // The throwaway cluster goes with the test run anyway.
    }
}

void TestDatabase::run(const QString& sql)
{
    // Several statements in one string need the simple protocol, without values. A
    // connection that a server restart ended is opened again.
    for (int attempt = 0;; ++attempt) {
        // The first call connects here; later calls reuse the connection while libpq reports it as
        // good.
        if (!m_script || PQstatus(m_script) != CONNECTION_OK) {
            if (m_script)
                PQfinish(m_script);
            const ConnectionParams& p = m_ownerParams;
            // These byte arrays must live until the connect call returns, since the values array
            // only points into them.
            const QByteArray host = p.host.toUtf8(), port = QByteArray::number(p.port),
                             db = p.database.toUtf8(), user = p.user.toUtf8(),
                             password = p.password.toUtf8();
            const char* keys[] = {
                "host", "port", "dbname", "user", "password", "client_encoding", "connect_timeout",
                nullptr};
            // Keys and values pair by index, and both lists end with a null pointer, so a new
            // option needs an entry at the same place in each.
            const char* values[] = {
                host.constData(),     port.constData(), db.constData(), user.constData(),
                password.constData(), "UTF8",           "30",           nullptr};
            m_script = PQconnectdbParams(keys, values, 0);
            if (PQstatus(m_script) != CONNECTION_OK)
                fail(QStringLiteral("Test database: ") +
                     QString::fromUtf8(PQerrorMessage(m_script)));
        }
        PGresult* result = PQexec(m_script, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        const QString error = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        // PQexec stops at the first statement that fails and otherwise reports the last one, so
        // one status stands for the whole script. A string without statements also counts as
        // success.
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
            return;
        // Only a lost connection earns a second try. An SQL error on a live connection fails at
        // once, and so does any error on the second attempt.
        if (attempt > 0 || PQstatus(m_script) == CONNECTION_OK)
            fail(QStringLiteral("Test database: %1\n%2").arg(error, sql.left(400)));
    }
}

Rows TestDatabase::query(const QString& sql, const QVariantList& values)
{
    return m_fixture->exec(sql, values);
}

void TestDatabase::clear()
{
    // All tables go in one statement, because TRUNCATE refuses a table that a foreign key of an
    // unlisted table refers to.
    run(QStringLiteral(
        "TRUNCATE usr_data, usr_login_history, version, veryfi, lesson_to_code, word_exercise, "
        "word_sound, "
        "usr_running_exercise, usr_running_login, error_report, write_receipt RESTART IDENTITY"));
}

bool TestDatabase::canRestartServer()
{
    return !qEnvironmentVariable("LT_PGDATA").isEmpty();
}

void TestDatabase::startRestart(const QString& mode)
{
    if (!canRestartServer())
        fail(QStringLiteral("LT_PGDATA is not set: run the tests through scripts/test"));
    // Deleting a QProcess kills it if it still runs, so a restart nobody waited for is given up
    // here.
    delete restartProcess;
    restartProcess = new QProcess;
    // pg_ctl keeps the port and options of the running server.
    restartProcess->start(
        QStringLiteral("bash"),
        {QStringLiteral("-c"),
         QStringLiteral("source \"$1\" && lt_as_pg_owner \"$LT_PG_BIN/pg_ctl\" "
                        "-D \"$LT_PGDATA\" -m \"$2\" -w -t 60 restart >/dev/null"),
         QStringLiteral("restart"), sourceFile(QStringLiteral("scripts/lib.sh")), mode});
    if (!restartProcess->waitForStarted(10000))
        fail(QStringLiteral("Cannot start pg_ctl restart"));
}

bool TestDatabase::waitForRestart(int timeoutMs)
{
    // Without a restart under way this returns true without asking the server.
    if (!restartProcess)
        return true;
    QElapsedTimer timer;
    timer.start();
    restartProcess->waitForFinished(timeoutMs);
    // A failed exit is only reported; the pings below decide the result.
    if (restartProcess->exitCode() != 0)
        qWarning("pg_ctl restart ended with %d: %s", restartProcess->exitCode(),
                 restartProcess->readAllStandardError().constData());
    delete restartProcess;
    restartProcess = nullptr;
    // pg_ctl may give up waiting while clients knock on a server in crash recovery;
    // what counts is that the server accepts connections again.
    const ConnectionParams p = serverParams();
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=postgres connect_timeout=2")
                                .arg(p.host)
                                .arg(p.port)
                                .toUtf8();
    // The clock started before the wait for pg_ctl, so both share one limit: of 60 seconds, a
    // pg_ctl that takes 45 leaves 15 for the pings.
    while (timer.elapsed() < timeoutMs) {
        // PQping needs no valid login, so the info string carries neither user nor password.
        if (PQping(info.constData()) == PQPING_OK)
            return true;
        QThread::msleep(100);
    }
    return false;
}

void TestDatabase::refuse(const QString& event, const QString& table)
{
    // The function is shared by all refused tables, while each table gets its own trigger. A
    // second call for the same table without allowAgain in between fails, because the trigger name
    // is taken. Being a row trigger, it does not stop a statement that touches no rows.
    run(QStringLiteral("CREATE OR REPLACE FUNCTION lt_refuse() RETURNS trigger LANGUAGE plpgsql "
                       "AS $$ BEGIN RAISE EXCEPTION 'refused by the test'; END $$; "
                       "CREATE TRIGGER lt_refuse BEFORE %1 ON %2 FOR EACH ROW "
                       "EXECUTE FUNCTION lt_refuse()")
            .arg(event, table));
}

void TestDatabase::allowAgain(const QString& table)
{
    // Only the trigger goes; the function stays for other tables. A table that was not refused is
    // left as it is.
    run(QStringLiteral("DROP TRIGGER IF EXISTS lt_refuse ON %1").arg(table));
}
