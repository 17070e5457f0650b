#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& text)
{
    qFatal("%s", qPrintable(text));
}

void execRaw(const QString& connection, const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(connection));
    if (!query.exec(sql))
        fail(QStringLiteral("Test database: %1\n%2").arg(query.lastError().text(), sql.left(400)));
}

const QString ClientLogin = QStringLiteral("lt_test_client");
const QString VerifyLogin = QStringLiteral("lt_test_verify");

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
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString dbName = QStringLiteral("lt_%1_%2").arg(tag.toLower(), unique);
    m_adminConnection = QStringLiteral("lt_admin_") + unique;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_adminConnection);
        admin.setHostName(m_params.host);
        admin.setPort(m_params.port);
        admin.setUserName(m_params.user);
        admin.setPassword(m_params.password);
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            fail(QStringLiteral("Test database server: ") + admin.lastError().text());
        execRaw(m_adminConnection, QStringLiteral("CREATE DATABASE \"%1\"").arg(dbName));
    }
    m_params.database = dbName;
    m_fixture = std::make_unique<Database>(QStringLiteral("lt_fixture_") + unique);
    m_fixture->setParams(m_params);
    m_fixture->open();

    run(readSource(QStringLiteral("db/schema.sql")));
    run(readSource(QStringLiteral("db/roles.sql")));
    createLogin(ClientLogin, QStringLiteral("lingotak_client"));
    createLogin(VerifyLogin, QStringLiteral("lingotak_verify"));
    m_params.user = ClientLogin;
}

// Logins are shared by all test databases of the server; each gets the run's password.
void TestDatabase::createLogin(const QString& login, const QString& role)
{
    run(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; "
                       "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$")
            .arg(login));
    const QString alter = query(QStringLiteral("SELECT format('ALTER ROLE %I PASSWORD %L', ?::text, "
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

TestDatabase::~TestDatabase()
{
    m_fixture.reset();
    {
        QSqlQuery query(QSqlDatabase::database(m_adminConnection));
        query.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_params.database));
    }
    QSqlDatabase::database(m_adminConnection).close();
    QSqlDatabase::removeDatabase(m_adminConnection);
}

void TestDatabase::run(const QString& sql)
{
    execRaw(m_fixture->connectionName(), sql);
}

Rows TestDatabase::query(const QString& sql, const QVariantList& values)
{
    return m_fixture->exec(sql, values);
}

void TestDatabase::clear()
{
    run(QStringLiteral(
        "TRUNCATE usr_data, usr_login_history, version, veryfi, lesson_to_code, word_exercise, "
        "usr_running_exercise, usr_running_login, error_report RESTART IDENTITY"));
}
