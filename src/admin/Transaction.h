#pragma once

#include <QString>
#include <QVariantList>

class Database;

// One transaction on the program's connection: BEGIN on construction, ROLLBACK on
// destruction unless commit() ran. Writes go through write(), whose statement holds
// guard(): the connection re-opens itself after a dropped link, and a write sent to
// a fresh connection would otherwise commit on its own, outside this transaction.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // A condition that holds only inside this transaction; it takes one "?" value
    // that write() appends to the values.
    static QString guard();

    // Runs an INSERT ... SELECT ... WHERE guard() RETURNING <key> AS id and returns the
    // id; throws DbError when it returns no row, which means the transaction is gone.
    int write(const QString& sql, QVariantList values);

    void commit();

private:
    void begin();
    void end(const QString& statement);

    Database& m_db;
    QString m_token;
    bool m_done = false;
};
