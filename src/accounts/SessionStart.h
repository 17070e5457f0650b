#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>

struct AppContext;

// What happens after a password was accepted: the check for a newer program, the
// public address, the guard against a second open login of the account and the
// login-history row; and the logout record when the main window closes. Works on
// the session fields and the connection of the context; shows its messages through
// the message service.
class SessionStart
{
public:
    enum class Outcome
    {
        Completed,   // the session runs; usr_login_id is set for a regular account
        Refused,     // the account is still logged in; boolLoginSuccess is false
        ProgramEnds, // a newer version is to be installed; the application was told to quit
    };

    explicit SessionStart(AppContext& ctx);

    Outcome StartMain();
    // Sets UserIP to the address the verification endpoint recorded, or "0.0.0.0".
    void GetMyHostAddress();
    // Closes this run's login-history row and drops its login note. Throws DbError.
    void recordLogout();

    // Hands a download link to the system (replaced by tests).
    std::function<void(const QUrl&)> openLink;
    // Ends the program once control returns to the event loop (replaced by tests).
    std::function<void()> endProgram;
    // Upper bound of the verification request in milliseconds.
    int verifyTimeoutMs = 5000;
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
    Outcome checkVersion();
    // Closes the login-history row of an earlier run on this computer that died
    // without its logout record, as named by the login note.
    void closeDeadRun();
    void offerLink(const QString& link);

    AppContext& m_ctx;
    QString m_lastVerificationId;
};
