#include "admin/Transaction.h"

#include "store/Database.h"
#include "store/LtError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

Transaction::Transaction(Database& db)
    : m_db(db), m_token(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    begin();
    try {
        // A lock held by another administration run is waited for, but not for ever.
        m_db.exec(QStringLiteral("SELECT set_config('lingotak.transaction', ?, true), "
                                 "set_config('lock_timeout', '30s', true)"),
                  {m_token});
    } catch (...) {
        try {
            end(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

void Transaction::begin()
{
    try {
        m_db.exec(QStringLiteral("BEGIN"));
        return;
    } catch (const DbError&) {
        // A store that prepares every statement on the server cannot send BEGIN.
    }
    QSqlDatabase conn = QSqlDatabase::database(m_db.connectionName(), false);
    if (!conn.isValid() || !conn.isOpen() || !conn.transaction())
        throw DbError(QStringLiteral("Die Datenbank beginnt keine Transaktion: %1")
                          .arg(conn.lastError().text()));
    m_driverTransaction = true;
}

void Transaction::end(const QString& statement)
{
    if (!m_driverTransaction) {
        m_db.exec(statement);
        return;
    }
    QSqlDatabase conn = QSqlDatabase::database(m_db.connectionName(), false);
    const bool ok = statement == QStringLiteral("COMMIT") ? conn.commit() : conn.rollback();
    if (!ok)
        throw DbError(conn.lastError().databaseText().isEmpty() ? conn.lastError().text()
                                                                : conn.lastError().databaseText());
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        end(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // The transaction ends with its connection anyway.
    }
}

QString Transaction::guard()
{
    return QStringLiteral("current_setting('lingotak.transaction', true) = ?");
}

int Transaction::write(const QString& sql, QVariantList values)
{
    values.append(m_token);
    if (m_driverTransaction) {
        // Straight on the driver, so that a failing statement reports the server's
        // reason instead of being sent again on a fresh connection.
        QSqlQuery query(QSqlDatabase::database(m_db.connectionName(), false));
        bool ok = query.prepare(sql);
        for (int i = 0; ok && i < values.size(); ++i)
            query.bindValue(i, values.at(i)); // texts and numbers only
        ok = ok && query.exec();
        if (!ok)
            throw DbError(query.lastError().databaseText().isEmpty()
                              ? query.lastError().text()
                              : query.lastError().databaseText().trimmed());
        if (query.next())
            return query.value(0).toInt();
    } else {
        const Rows rows = m_db.exec(sql, values);
        if (!rows.isEmpty())
            return rows.integer(QStringLiteral("id"));
    }
    throw DbError(QStringLiteral("Die Verbindung zur Datenbank brach während des Schreibens ab; "
                                 "es wurde nichts gespeichert."));
}

void Transaction::commit()
{
    m_done = true; // a failed COMMIT has ended the transaction as well
    end(QStringLiteral("COMMIT"));
}
