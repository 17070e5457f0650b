#pragma once

#include <QString>
#include <QVariantList>

class Database;

// One transaction on the program's connection: BEGIN on construction, ROLLBACK on
// destruction unless commit() ran. Writes go through write(), whose statement holds
// guard(): the connection re-opens itself after a dropped link, and a write sent to
// a fresh connection would otherwise commit on its own, outside this transaction.
//
// The transaction writes a token row (admin_commit_token) of its own. When the answer
// to COMMIT is lost, commit() looks on a new connection whether the token is there,
// and so tells truthfully whether the change was stored.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Waits for the tool's lock of that name, held to the transaction's end, so that
    // administration runs at once make their changes one after the other. The locks
    // are rows no pupils' login can lock.
    enum class Lock
    {
        Code,    // the choice of a new exercise code
        Accounts // making, renaming and resetting accounts
    };
    void lock(Lock which);

    // A condition that holds only inside this transaction; it takes one "?" value
    // that write() appends to the values.
    static QString guard();

    // Runs an INSERT ... SELECT ... WHERE guard() RETURNING <key> AS id and returns the
    // id; throws DbError when it returns no row, which means the transaction is gone.
    int write(const QString& sql, QVariantList values);

    // Returns when the change is stored, also when only the check after a lost answer
    // found it so (answerLost() then says so). Throws DbError when it is surely not
    // stored, DbCommitUnknownError when not even the check could tell: then nothing
    // made for the change may be thrown away.
    void commit();
    bool answerLost() const { return m_answerLost; }

private:
    enum class Outcome
    {
        Stored,
        NotStored,
        Unknown
    };
    Outcome lookForToken() const;

    Database& m_db;
    QString m_token;
    // The server's transaction id and session, for the check after a lost answer.
    QString m_xact;
    int m_pid = 0;
    QString m_sessionStart;
    bool m_done = false;
    bool m_answerLost = false;
};
