#include "admin/Transaction.h"

#include "store/Database.h"
#include "store/DbError.h"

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
    m_db.exec(QStringLiteral("BEGIN"));
}

void Transaction::end(const QString& statement)
{
    m_db.exec(statement);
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
    const Rows rows = m_db.exec(sql, values);
    if (!rows.isEmpty())
        return rows.integer(QStringLiteral("id"));
    throw DbError(QStringLiteral("Die Verbindung zur Datenbank brach während des Schreibens ab; "
                                 "es wurde nichts gespeichert."));
}

void Transaction::commit()
{
    m_done = true; // a failed COMMIT has ended the transaction as well
    end(QStringLiteral("COMMIT"));
}
