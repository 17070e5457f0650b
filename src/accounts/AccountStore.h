#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class Database;

// The login's password test and the set-up form's change, both made by the server
// (lt_login_check, lt_login_answer and lt_set_up_account of db/roles.sql): the program never reads
// a password and changes no account row itself. All values are bound.
class AccountStore
{
public:
    explicit AccountStore(Database& db) : m_db(db) {}

    struct Login
    {
        enum class Outcome
        {
            Unknown,       // no account with exactly this user name
            WrongPassword, // accounts found, none admits the password
            Throttled,     // too many failed checks of the account lately: not checked
            Admitted
        };
        Outcome outcome = Outcome::Unknown;
        // Of the account whose password matched:
        int usrDataId = 0;
        QString firstName;
        QString lastName;
        bool awaitingSetUp = false;
        // The server's signed word that this pupil's password was checked; every
        // later statement of the pupil carries it.
        QByteArray claim;
    };
    Login login(const QString& userName, const QString& password);

    enum class SetUp
    {
        Saved,
        NameTaken, // another active account has this user name
        Empty,     // an empty name or password: nothing written
        Inactive   // the pupil's own account is not active or already set up: nothing written
    };
    // Gives the account of the connection's claim its chosen name and password
    // (stored as a hash) and marks it set up and active.
    SetUp setUp(const QString& userName, const QString& password, const QDateTime& changedAt);

private:
    Database& m_db;
};
