#pragma once

#include <QString>
#include <memory>

class Database;

// The desk's database login: the teachers' settings file, the same one that
// lingotak-admin reads, never the pupils' config.xml. Each background job opens its own
// connection with it; the window's thread never waits on the database.
class DeskLogin
{
public:
    // given: the file named on the command line, or empty for the tool's default
    // (~/.config/lingotak/admin.xml when it exists, else /etc/lingotak/admin.xml).
    explicit DeskLogin(const QString& given = {});

    QString path() const { return m_path; }

    // A new connection, as lingotak-admin opens it. Throws ConfigInvalid naming the
    // file (a missing right names the group that may read it), or DbConnectionError.
    std::unique_ptr<Database> open() const;

private:
    QString m_path;
};
