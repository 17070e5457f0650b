#pragma once

#include "store/Database.h"

#include <QString>
#include <memory>

typedef struct pg_conn PGconn;

// A fresh database of its own for one test program, made from db/schema.sql on the
// server named by LT_PGHOST, LT_PGPORT, LT_PGUSER and LT_PGPASSWORD (scripts/test
// starts that server), and dropped again at the end.
class TestDatabase
{
public:
    explicit TestDatabase(const QString& tag);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // The program's login: it holds only the rights of lingotak_client (db/roles.sql),
    // so a statement the roles do not allow fails its test.
    ConnectionParams params() const { return m_params; }
    // The verification endpoint's login (lingotak_verify).
    ConnectionParams verifyParams() const;
    // The teachers' tool's login (lingotak_admin).
    ConnectionParams adminToolParams() const;
    // The superuser, for tests of the store itself rather than of the program's statements.
    ConnectionParams ownerParams() const { return m_ownerParams; }
    QString name() const { return m_params.database; }

    // Runs fixture SQL (several statements allowed) as the superuser; fails the test on error.
    void run(const QString& sql);
    // Runs one statement with bound values as the superuser and returns its rows.
    Rows query(const QString& sql, const QVariantList& values = {});
    // A claim for the pupil, as the server's password test gives it at login: the
    // program's statements on that pupil's rows carry it.
    QByteArray claimFor(int usrDataId);
    // Empties every table of the schema and restarts its keys.
    void clear();
    // Makes the server refuse the given statements (INSERT, UPDATE, ...) on a table,
    // with an error, until allowAgain(). sqlState: the error's SQLSTATE (five
    // characters); empty: P0001, as any RAISE EXCEPTION.
    void refuse(const QString& event, const QString& table, const QString& sqlState = {});
    void allowAgain(const QString& table);

    static QString sourceFile(const QString& relativePath);

    // Whether the suite may restart the server (scripts/test names its data folder).
    static bool canRestartServer();
    // Starts a restart of the server (pg_ctl, MODE fast or immediate); returns at
    // once. waitForRestart() waits until the server accepts connections again.
    static void startRestart(const QString& mode = QStringLiteral("fast"));
    static bool waitForRestart(int timeoutMs = 60000);

private:
    static ConnectionParams serverParams();
    void createLogin(const QString& login, const QString& role);
    ConnectionParams m_params;
    ConnectionParams m_ownerParams; // the superuser, for the fixture's own statements
    std::unique_ptr<Database> m_admin;
    std::unique_ptr<Database> m_fixture;
    PGconn* m_script = nullptr;
};
