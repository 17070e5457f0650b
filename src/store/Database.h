#pragma once

#include "store/ConnectionParams.h"
#include "store/Rows.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QUuid>
#include <QVariantList>

typedef struct pg_conn PGconn;

// The program's one database connection (ZConn), on libpq. Statements run with their
// values as protocol parameters; a closed connection opens itself on the next
// statement. Every wait has a deadline and lets the windows paint, but takes no
// clicks or keys.
//
// A link that breaks is opened again, with short growing pauses until the deadline,
// and the statement repeated where that cannot write twice: a statement that never
// reached the server, a read, an UPDATE (the program's updates set values by key),
// and insertOnce. Nothing is repeated inside an explicit transaction.
class Database
{
public:
    explicit Database(const QString& connectionName = QStringLiteral("ZConn"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setParams(const ConnectionParams& params);
    const ConnectionParams& params() const { return m_params; }

    // Throws DbConnectionError when the server cannot be reached or refuses the login.
    void open();
    void close();
    bool isOpen() const;

    // Runs one statement with "?" placeholders and returns its rows (none for an
    // update). Throws DbConnectionError when the server cannot be reached in time,
    // DbInputError for text the server cannot store, DbError with the server's text
    // when it refuses the statement.
    Rows exec(const QString& sql, const QVariantList& values = {});
    // The same for a write the caller has made safe to repeat (each of its rows
    // checks a receipt, as insertOnce does): after a lost link it is repeated like a
    // read, until the deadline.
    Rows execRepeatable(const QString& sql, const QVariantList& values = {});

    // Runs insertSql, a single "INSERT ... RETURNING <key column>", together with a
    // write_receipt row for the receipt, in one statement, and returns the new key.
    // Sent again with the same receipt it inserts nothing and returns the first row's
    // key, so a write whose answer was lost is repeated without doubling it. Make
    // the receipt once per logical write and reuse it for every resend.
    qint64 insertOnce(const QUuid& receipt, const QString& insertSql, const QVariantList& values);

    QString connectionName() const { return m_name; }

    // True while a statement waits for its answer. Timers still fire during that wait
    // (the window paints); work they start must not use the connection meanwhile.
    bool isBusy() const { return m_busy; }

private:
    struct Statement;
    enum class Repeat
    {
        IfUnsent,
        Always
    };

    static Statement statement(const QString& sql, const QVariantList& values);
    Rows run(const Statement& statement, Repeat repeat);
    void connect(const QDeadlineTimer& deadline);
    void drop();
    void cancelAndDrop();
    bool idleLinkAlive();

    QString m_name;
    ConnectionParams m_params;
    PGconn* m_conn = nullptr;
    bool m_busy = false;
    // As of the last answer: the connection is inside BEGIN ... COMMIT.
    bool m_inTransaction = false;
    // The link broke inside BEGIN ... COMMIT: the server rolled the transaction back,
    // and until the caller ends it the following statements must not run on their own.
    bool m_transactionLost = false;
    bool m_pruneDue = true;
    // Names of the statements prepared on the current connection, by text and types.
    QHash<QByteArray, QByteArray> m_prepared;
    qint64 m_preparedCount = 0;
    // SQLSTATE and constraint of the last refusal.
    QByteArray m_lastSqlState;
    QByteArray m_lastConstraint;
};
