#pragma once

#include <QList>
#include <QString>

class Database;

// What a pupil holding the shared login could have changed on the server, looked
// at for IT (lingotak-admin pruefen): defaults set on the pupils' logins (read-only
// transactions, time limits), their connection limit, the right to make temporary
// objects, the state of db/roles.sql and the claim key. repair() undoes what a
// pupil can change; it needs a login that may alter roles (CREATEROLE or the owner).
class ServerCheck
{
public:
    struct Finding
    {
        QString what;    // German, one line
        bool repairable; // repair() undoes it
    };

    explicit ServerCheck(Database& db) : m_db(db) {}

    QList<Finding> findings();
    // Undoes the repairable findings; returns what it did, one German line each.
    QStringList repair();

    // The connection limit the pupils' logins get: the server's connections less
    // those kept for superusers, and ten for the teachers' tools and the endpoint.
    int wantedConnectionLimit();

private:
    QStringList pupilLogins();
    Database& m_db;
};
