#pragma once

#include <QString>
#include <memory>

class Database;

// The desk's database login: the teachers' settings file, the same one that
// lingotak-admin reads, never the pupils' config.xml. Each thread that works on the
// database opens its own connection with it.
class DeskLogin
{
public:
    // given: the file named on the command line, or empty for the tool's default.
    explicit DeskLogin(const QString& given = {});

    QString path() const { return m_path; }

    // A new connection. Throws ConfigInvalid naming the file, or DbConnectionError.
    std::unique_ptr<Database> open() const;

private:
    QString m_path;
};
