#pragma once

#include "store/Rows.h"

#include <QString>

class Database;

// The statements on usr_data: the login's lookup and the set-up form's checks and
// change. All values are bound.
class AccountStore
{
public:
    explicit AccountStore(Database& db) : m_db(db) {}

    // Every account with exactly this user name, lowest usr_data_id first.
    Rows accountsNamed(const QString& userName);
    // True when an active account that has finished its set-up uses this name.
    bool nameInUse(const QString& userName);
    // True when the account exists and is active.
    bool isActive(int usrDataId);
    // Gives the account its chosen name and password (stored as a hash) and marks it
    // set up and active.
    void storeCredentials(int usrDataId, const QString& userName, const QString& password);

private:
    Database& m_db;
};
