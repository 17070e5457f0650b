#pragma once

#include <QString>
#include <memory>

class Database;

// The settings of lingotak-admin: its own file with the teachers' database login,
// never the pupils' config.xml.

// The file the tool reads: given (--config) when not empty, else
// ~/.config/lingotak/admin.xml (XDG_CONFIG_HOME) when that exists, else
// /etc/lingotak/admin.xml, which the package installs for the group lingotak-lehrer.
QString adminConfigPath(const QString& given);

// Connects with the settings of path; the server ends each statement after a minute.
// Throws ConfigInvalid, naming the file, when it cannot be read (a permission error
// names the group that may read it) or is not valid, and DbConnectionError when the
// server cannot be reached.
std::unique_ptr<Database> openAdminDatabase(const QString& path);

// The German explanation of a refusal for lack of rights (SQLSTATE 42501): the file's
// login is not the teachers' one.
QString missingRightsText(const QString& path, const QString& serverMessage);
