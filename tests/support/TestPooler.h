#pragma once

#include "store/ConnectionParams.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestDatabase;

// Debian's PgBouncer on loopback in front of the test database, run from the
// deployable docs/pgbouncer.ini: only what ties it to this machine (its port, the
// server, its files) and the settings given are replaced. The logins named can log
// in through it with the test password.
class TestPooler
{
public:
    enum class Entries
    {
        AnyDatabase, // every database name leads to the server's database of that name
        TheGuides,   // the ini's own database entries, led to the test database
    };
    TestPooler(TestDatabase& db, const QStringList& logins,
               const QMap<QString, QString>& settings = {}, Entries entries = Entries::AnyDatabase);
    ~TestPooler();
    TestPooler(const TestPooler&) = delete;
    TestPooler& operator=(const TestPooler&) = delete;

    // params, through the pooler.
    ConnectionParams through(ConnectionParams params) const;
    quint16 port() const { return m_port; }
    // What the pooler wrote to its log.
    QString log() const;
    // The name under which the ini's entry of that name (dblingotak, dblingotak_login)
    // leads to the test database, with Entries::TheGuides.
    QString entry(const QString& guideName) const;

    // The deployable ini with the given settings replaced; the databases section
    // becomes databases.
    static QString iniText(const QMap<QString, QString>& settings, const QString& databases);
    static QString deployableIni();

private:
    QString guideEntries(const QString& host, int port, const QString& user) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_database;
};
