#pragma once

#include "accounts/LoginNote.h"
#include "store/Rows.h"

#include <QDateTime>
#include <QString>

class Database;

// The statements of the session start and the logout record: program versions, the
// login history and the address the verification endpoint saw. All values are bound.
class SessionStore
{
public:
    explicit SessionStore(Database& db) : m_db(db) {}

    // Active versions of the program listed above `version`, newest listing first.
    // Compared on the version's text form, so the shared column may be text or an
    // integer; a version that is not a whole number is never offered.
    Rows newerVersions(const QString& programName, int version);
    // The account's newest login of today (login_time, logout_time), if any.
    Rows newestLoginToday(int usrDataId);
    // Closes the row a login note names as its own logout record would have; a row
    // closed meanwhile keeps its times.
    void closeNotedLogin(const LoginNote::Entry& noted, const QDateTime& now);
    // Writes a new open login-history row, exactly once, and returns its key.
    int insertLogin(int usrDataId, const QDateTime& loginTime, const QString& address);
    // The narrow claim of a run (its practice records and its own login row), for the
    // pupil of the connection's claim.
    QByteArray recordClaim(int usrLoginId);
    // Records the logout in the run's login-history row.
    void recordLogout(int usrLoginId, int usrDataId, const QDateTime& now);
    // The address the endpoint recorded for a verification id; empty when none.
    QString verifiedAddress(const QString& verificationId);

private:
    Database& m_db;
};
