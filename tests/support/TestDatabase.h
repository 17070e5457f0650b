#pragma once

#include "store/Database.h"

#include <QString>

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
    QString name() const { return m_params.database; }

    // Runs fixture SQL (several statements allowed) as the superuser; fails the test on error.
    void run(const QString& sql);
    // Runs one statement with bound values as the superuser and returns its rows.
    Rows query(const QString& sql, const QVariantList& values = {});
    // Empties every table of the schema and restarts its keys.
    void clear();

    static QString sourceFile(const QString& relativePath);

private:
    static ConnectionParams serverParams();
    void createLogin(const QString& login, const QString& role);
    ConnectionParams m_params;
    QString m_adminConnection;
    std::unique_ptr<Database> m_fixture;
};
