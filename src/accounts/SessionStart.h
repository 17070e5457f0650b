#pragma once

#include "accounts/LoginNote.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

class Database;
struct AppSettings;
struct Session;

// What happens after a password was accepted, without any dialogue: the check for a
// newer program, the public address, the guard against a second open login of the
// account and the login-history row; and the logout record when the main window
// closes. The caller talks to the user and ends the program.
class SessionStart
{
public:
    enum class Outcome
    {
        Completed,   // the session runs; usr_login_id is set for a regular account
        Refused,     // the account is still logged in; boolLoginSuccess is false
        ProgramEnds, // a newer version is to be installed; the program is to end
    };

    // A newer version of the program listed in the database.
    struct Update
    {
        enum class Kind
        {
            None,
            Compulsory, // the newest listing: it must be installed
            Offered,    // the oldest of the newer listings: the user may decline it
        };
        Kind kind = Kind::None;
        QUrl download; // empty unless the listed link is an http or https address
    };

    // localData: the local data folder that keeps the login note; empty for none.
    // All are read when used, so they may be filled in later.
    SessionStart(Database& db, Session& session, const AppSettings& settings,
                 const QString& localData);

    Update newerVersion();
    // The steps after the version check; Refused when the account is still logged in
    // elsewhere (boolLoginSuccess is then false).
    Outcome open();
    // Sets UserIP to the address the verification endpoint recorded, or "0.0.0.0".
    void GetMyHostAddress();
    // Closes this run's login-history row and drops its login note. Throws DbError.
    void recordLogout();
    // Shows that this run is alive to runs on other computers that share the data
    // folder (LoginNote::AliveSeconds); false when there is no note to keep.
    bool keepNoteAlive();
    // Where this run notes its login row.
    QString notePath() const { return LoginNote(m_localData, m_run).path(); }

    // Upper bound of the verification request.
    void setVerifyTimeout(int milliseconds) { m_verifyTimeoutMs = milliseconds; }
    // The id sent by the last address discovery.
    QString lastVerificationId() const { return m_lastVerificationId; }

    // The verification id: both random numbers and the local clock reading counted as
    // if it were UTC, in whole seconds since 1970 (rounded), written without separators.
    static QString verificationId(quint32 first, quint32 second, const QDateTime& localNow);
    static QString newVerificationId();
    // Whether an open login of today, made at loginTime, still counts as logged in at now.
    static bool stillLoggedIn(const QDateTime& loginTime, const QDateTime& now);
    // The download link as a URL when it is an http or https address, else an empty URL.
    static QUrl downloadUrl(const QString& link);

private:
    // Closes the login-history row of an earlier run on this computer that died
    // without its logout record, as named by the login note.
    void closeDeadRun();

    Database& m_db;
    Session& m_session;
    const AppSettings& m_settings;
    const QString& m_localData;
    // This run's mark on its login note.
    const QString m_run = LoginNote::newRun();
    int m_verifyTimeoutMs = 5000;
    QString m_lastVerificationId;
};
