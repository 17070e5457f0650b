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
    QString className; // empty: the class of the whole list, chosen by the caller
};

// Checks a class list and throws InputRejected with every problem found, each naming
// its line and the fix. The first record is the header line: it names the columns
// Vorname, Nachname and, when the list holds it, Klasse, in any order and by their
// usual other names (Rufname, Familienname, Name, First name, Last name, Class...).
// A Klasse column gives each pupil's class; classOption (--klasse) fills empty cells
// and may not contradict a filled one. Other columns of school software exports
// (date of birth...) are left unread and named in ignored.
QList<Pupil> parseClassList(const QList<CsvRecord>& records, const QString& classOption = {},
                            QStringList* ignored = nullptr);

// The columns a class list may have, for messages and help texts.
QString classListColumns();

// Why a class name cannot be used (German), or an empty text.
QString classNameProblem(const QString& name);

// The provisional user name made from a pupil's names: lower case, umlauts spelled
// out, only a-z, 0-9 and one "." between the names, at most 30 characters.
QString userNameBase(const QString& firstName, const QString& lastName);

// base, or base with the first number from 2 on that no account uses (in any case).
QString freeUserName(Database& db, const QString& base);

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
// already is left alone, so a rerun makes no duplicates. Every pupil must have a
// class. beforeCommit runs inside the
// transaction, after the rows are written: it keeps the passwords safe (the login
// sheet), and when it throws nothing is stored.
class ClassAccounts
{
public:
    using Keeper = std::function<void(const QList<PupilAccount>&)>;

    explicit ClassAccounts(Database& db) : m_db(db) {}

    QList<PupilAccount> create(const QList<Pupil>& pupils, const Keeper& beforeCommit);

private:
    Database& m_db;
};
