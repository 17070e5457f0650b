#include "store/Database.h"

#include "store/LtError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace {

QString errorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

} // namespace

QVariant boundValue(const QVariant& value)
{
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value;
    }
}

Database::Database(const QString& connectionName) : m_name(connectionName)
{
    QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
}

Database::~Database()
{
    m_statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Database::setParams(const ConnectionParams& params)
{
    m_params = params;
}

void Database::open()
{
    m_statements.clear();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    db.close();
    db.setHostName(m_params.host);
    db.setPort(m_params.port);
    db.setDatabaseName(m_params.database);
    db.setUserName(m_params.user);
    db.setPassword(m_params.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(m_params.connectTimeoutSeconds));
    if (!db.isValid())
        throw DbConnectionError(QStringLiteral("Der PostgreSQL-Treiber (QPSQL) fehlt"));
    if (!db.open())
        throw DbConnectionError(errorText(db.lastError()));
}

void Database::close()
{
    m_statements.clear();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    db.close();
}

bool Database::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

QSqlQuery& Database::statement(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return *it;
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(errorText(query.lastError()));
    return *m_statements.insert(sql, query);
}

bool Database::tryExec(const QString& sql, const QVariantList& values, Rows& rows, QString& error)
{
    QSqlQuery* query = nullptr;
    try {
        query = &statement(sql);
    } catch (const DbError& e) {
        error = e.message();
        m_statements.remove(sql);
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, boundValue(values.at(i)));
    if (!query->exec()) {
        error = errorText(query->lastError());
        m_statements.remove(sql);
        return false;
    }
    QList<QSqlRecord> records;
    if (query->isSelect()) {
        if (query->size() > 0)
            records.reserve(query->size());
        while (query->next())
            records.append(query->record());
    }
    query->finish();
    rows = Rows(std::move(records));
    return true;
}

bool Database::connectionAlive()
{
    QSqlQuery probe(QSqlDatabase::database(m_name, false));
    return probe.exec(QStringLiteral("SELECT 1"));
}

Rows Database::exec(const QString& sql, const QVariantList& values)
{
    if (!isOpen())
        open();
    Rows rows;
    QString error;
    if (tryExec(sql, values, rows, error))
        return rows;
    // A server restart or a dropped link shows up only when the next statement is
    // sent; such a statement never reached the server, so it is safe to send again.
    if (!connectionAlive()) {
        open();
        if (tryExec(sql, values, rows, error))
            return rows;
    }
    throw DbError(error);
}
