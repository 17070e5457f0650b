#pragma once

#include "admin/AccountCare.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Database;

// How many rows of each kind belong to one pupil.
struct PupilRowCounts
{
    int logins = 0;    // usr_login_history
    int progress = 0;  // usr_running_exercise
    int wrong = 0;     // usr_running_login
    int errorLogs = 0; // error_report rows of the pupil
    int total() const { return 1 + logins + progress + wrong + errorLogs; }
};

// One class that has not practised for a while, with its rows.
struct DormantClass
{
    QString className;
    QDate lastActive; // the last login or practice of any of its pupils; invalid: never
    int pupils = 0;
    int progress = 0;
    int wrong = 0;
    int logins = 0;
};

// A pupil's password as stored (a hash, never the password), to give it back after a
// new one was set by mistake.
struct StoredPassword
{
    int id = 0;
    QString hash;
    bool awaitingSetUp = false;
};

// Single pupils cared for, and their data on request, without SQL elsewhere: a move
// to another class, a corrected name, everything stored about the pupil as one readable
// page (for a request under the data-protection law), deleting the pupil with all
// their rows, and removing the practice rows of classes long gone. Each change runs in
// one transaction.
class PupilRecords
{
public:
    explicit PupilRecords(Database& db) : m_db(db) {}

    PupilRowCounts count(const AccountInfo& pupil);

    StoredPassword storedPassword(const AccountInfo& pupil);
    // Puts the earlier password back where the account still has the one that
    // replaced it (a pupil who has since chosen their own keeps it). Returns how many
    // accounts got theirs back.
    int restorePasswords(const QList<StoredPassword>& earlier,
                         const QList<StoredPassword>& replacing);

    // Refuses a class name that cannot be one; returns the account as it is now.
    AccountInfo moveToClass(const AccountInfo& pupil, const QString& className);
    // Refuses an empty name. The user name stays.
    AccountInfo rename(const AccountInfo& pupil, const QString& firstName, const QString& lastName);

    // Deletes the account with its logins, progress, wrong answers and error-log rows.
    // Returns what was deleted.
    PupilRowCounts remove(const AccountInfo& pupil);

    // Everything stored about the pupil as one HTML page: the account (the password only
    // as the fact that there is one), every login, every attempt and every wrong answer
    // with its word, every error-log row.
    QByteArray exportHtml(const AccountInfo& pupil);

    // Classes none of whose pupils logged in or practised since before the date
    // (and classes whose pupils never did), with their rows.
    QList<DormantClass> dormantClasses(const QDate& before);
    // Deletes the logins, progress and wrong answers of the pupils of those classes;
    // the accounts stay. Returns the classes as they were.
    QList<DormantClass> removePracticeOf(const QDate& before);

private:
    Database& m_db;
};
