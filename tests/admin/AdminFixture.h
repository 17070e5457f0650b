#pragma once

#include "support/TestDatabase.h"

#include <QStringList>
#include <QTemporaryDir>

// Runs lingotak-admin's command line in-process against a test database.
struct AdminRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class AdminFixture
{
public:
    explicit AdminFixture(const QString& tag);

    TestDatabase& db() { return m_db; }
    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Writes a file into the fixture's folder and returns its path.
    QString write(const QString& name, const QByteArray& data) const;
    // config.xml for the test database, or for a port where nothing listens.
    QString config() const { return m_config; }
    QString unreachableConfig() const { return m_unreachable; }

    // config.xml for a login of the test database (e.g. the pupils', which lacks the
    // teachers' rights), reached on port (e.g. a fault proxy's); 0: the server's port.
    QString configFor(const ConnectionParams& login, quint16 port = 0,
                      const QString& name = QStringLiteral("config-for.xml")) const;

    // config.xml for the test database with further settings (XML elements).
    QString configWith(const QByteArray& settings) const;

    AdminRun run(QStringList args, const QString& config = {}) const;

private:
    TestDatabase m_db;
    QTemporaryDir m_dir;
    QString m_config;
    QString m_unreachable;
};
