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
    // given: the file named on the command line, or empty for the tool's default
    // (~/.config/lingotak/admin.xml when it exists, else /etc/lingotak/admin.xml).
    explicit DeskLogin(const QString& given = {});

    QString path() const { return m_path; }

    // A new connection, as lingotak-admin opens it. Throws ConfigInvalid naming the
    // file (a missing right names the group that may read it), or DbConnectionError.
    std::unique_ptr<Database> open() const;

    // The interface thread's connection for short statements (lists, one account),
    // opened on first use; it opens itself again after a lost link.
    Database& shared() const;

private:
    QString m_path;
    mutable std::shared_ptr<Database> m_shared;
};
