#pragma once

#include "admin/Csv.h"

#include <QList>
#include <QString>
#include <functional>

class Database;

struct Pupil
{
    int line = 0;
    QString firstName;
    QString lastName;
};

// Checks a class list (first name and last name per line, an optional header line
// "Vorname;Nachname") and throws InputRejected with every problem found.
QList<Pupil> parseClassList(const QList<CsvRecord>& records);

// The provisional user name made from a pupil's names: lower case, umlauts spelled
// out, only a-z, 0-9 and one "." between the names, at most 30 characters.
QString userNameBase(const QString& firstName, const QString& lastName);

struct PupilAccount
{
    Pupil pupil;
    QString userName;
    QString password; // in the clear for the login sheet; empty for an existing account
    bool existed = false;
};

// Makes the accounts of a class: a usr_data row per new pupil with a unique
// provisional user name, a random readable password stored as Argon2id, change_pw
// and active set. A pupil of the same class with the same names who has an account
// already is left alone, so a rerun makes no duplicates. beforeCommit runs inside the
// transaction, after the rows are written: it keeps the passwords safe (the login
// sheet), and when it throws nothing is stored.
class ClassAccounts
{
public:
    using Keeper = std::function<void(const QList<PupilAccount>&)>;

    explicit ClassAccounts(Database& db) : m_db(db) {}

    QList<PupilAccount> create(const QList<Pupil>& pupils, const QString& className,
                               const Keeper& beforeCommit);

private:
    Database& m_db;
};
