#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Database;

// One pupil account as the teachers see it.
struct AccountInfo
{
    int id = 0;
    QString userName;
    QString firstName;
    QString lastName;
    QString className;
    bool active = true;
    bool awaitingSetUp = false; // change_pw: the next login leads to the set-up form
    QDateTime lastLogin;        // invalid: never logged in
};

// Looking after pupils' accounts; its statements live here, so the tool's commands
// and the desk need none: finding an account by what a teacher knows of it, a new
// password, (de)activation, a class and its move to a new year. Every change runs in
// one transaction and changes nothing when any name of the call is unknown or fits
// more than one account.
class AccountCare
{
public:
    explicit AccountCare(Database& db) : m_db(db) {}

    // The account of each name: "#<number>" (as "klasse zeigen" lists it), a user name,
    // or first and last name ("Anna Schmidt" or "Schmidt, Anna"), case aside; only
    // accounts of the class when className is not empty. Throws InputRejected naming
    // every name that fits no account or several (with the candidates and the fix).
    QList<AccountInfo> find(const QStringList& names, const QString& className = {});

    // Gives the account a new readable password (stored as Argon2id) and sends it
    // through the set-up form at its next login. beforeCommit runs inside the
    // transaction with the password (to print the card); when it throws nothing is
    // stored. Refuses an inactive account.
    QString resetPassword(const AccountInfo& account,
                          const std::function<void(const QString&)>& beforeCommit);

    // Deactivated accounts cannot log in: their password is parked in a column the
    // pupils' login cannot read, and activating puts it back. Returns the accounts
    // that changed (the others were so already).
    QList<AccountInfo> setActive(const QList<AccountInfo>& accounts, bool active);

    // The accounts of a class with their last login, by last and first name. Throws
    // InputRejected, naming the classes there are, when the class has no account.
    QList<AccountInfo> classMembers(const QString& className);

    // Moves every account of a class to another class name (the next school year).
    // Refuses an unknown class and a new name that another class has already.
    // Returns the number of accounts moved.
    int moveClass(const QString& from, const QString& to);

    // The class names there are, sorted.
    QStringList classNames();

private:
    Database& m_db;
};

// The account as a teacher reads it: "Anna Schmidt (7b, anna.schmidt, #12)".
QString accountLabel(const AccountInfo& account);
