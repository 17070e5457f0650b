#pragma once

#include "accounts/SessionStart.h"

#include <QObject>
#include <QUrl>

class Database;
class LoginBox;
class QKeyEvent;
class QTimer;
struct AppSettings;
struct Session;

// The login box's behaviour: the login, the demonstration pair, the session start
// with its messages, and the logout record. What the login means for the other
// boxes it announces by signals, which the main window wires up.
class LoginController : public QObject
{
    Q_OBJECT
public:
    // localData: see SessionStart.
    LoginController(LoginBox& box, Database& db, Session& session, const AppSettings& settings,
                    const QString& localData, QObject* parent = nullptr);

    void btnLoginClick();
    // Fills in the demonstration account's pair; it does not log in.
    void ABtnDemoClick();
    // Enter in the password field; returns true when the key is consumed.
    bool txtUserLastNameKeyPress(QKeyEvent* event);
    // The session start run after a successful password test, with its messages.
    SessionStart::Outcome StartMain();
    // The logout record, run when the main window closes. Throws on a database error.
    void FormClose();

    SessionStart& sessionStart() { return m_sessionStart; }

    // The server turned the login's claim away: says so, records the logout under the
    // run's own claim and opens the login box again for a new login.
    void signInEnded();

    // The message for an account checked too often in vain lately.
    static const QString ThrottledText;

signals:
    // The demonstration button filled in its pair.
    void demonstrationChosen();
    // The password was accepted; the session start follows.
    void passwordAccepted(bool demo);
    // The session runs: the pupil may choose an exercise.
    void loggedIn(bool demo);
    // The login's claim has ended (a school day after the password check) or was
    // withdrawn: the run's logout is recorded, and the login box is open again.
    void loggedOut();
    // A newer version is to be downloaded from url; programMustEnd follows.
    void downloadOffered(const QUrl& url);
    void programMustEnd();

private:
    // Steps after the password was accepted: session start, then the other boxes.
    void loginSucceeded();
    // Tells of the newer version's download, then the end of the program.
    void endForUpdate(const QUrl& download);

    LoginBox& m_box;
    Database& m_db;
    Session& m_session;
    const AppSettings& m_settings;
    SessionStart m_sessionStart;
    QTimer* m_noteAlive;
};
