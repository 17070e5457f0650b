/*
 * Takes a user name and password from the login box through the server's password test to a
 * running session, with a message where the way ends early. btnLoginClick tests the pair and fills
 * the Session and the connection's claim, loginSucceeded sets boolLoginSuccess, and StartMain
 * looks for a newer version before SessionStart opens the login row. The Session must be filled
 * before StartMain, since SessionStart works from its account id and claim. signInEnded takes that
 * state back, and FormClose records the logout.
 */
#include "accounts/LoginController.h"

#include "accounts/AccountStore.h"
#include "accounts/LoginBox.h"
#include "accounts/LoginNote.h"
#include "accounts/TfrmChangePassword.h"
#include "common/ErrorReport.h"
#include "common/KeyPresses.h"
#include "common/MessageService.h"
#include "core/AppSettings.h"
#include "core/Session.h"
#include "core/Text.h"
#include "store/Database.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

const QString LoginController::ThrottledText =
    QStringLiteral("Zu viele Versuche. Bitte warte eine Minute und versuche es dann noch einmal.");

LoginController::LoginController(LoginBox& box, Database& db, Session& session,
                                 const AppSettings& settings, const QString& localData,
                                 QObject* parent)
    : QObject(parent), m_box(box), m_db(db), m_session(session), m_settings(settings),
      m_sessionStart(db, session, settings, localData), m_noteAlive(new QTimer(this))
{
    // Runs on other computers sharing the data folder see from the note that this
    // run lives, and leave its login row open.
    m_noteAlive->setInterval(LoginNote::AliveSeconds * 1000);
    // Started in loginSucceeded, not here. The result is ignored: while usr_login_id is 0, as in a
    // demonstration session, a tick touches nothing.
    connect(m_noteAlive, &QTimer::timeout, this, [this] { m_sessionStart.keepNoteAlive(); });
    connect(m_box.btnLogin(), &QAbstractButton::clicked, this,
            guarded([this] { btnLoginClick(); }));
    routeKeyPresses(m_box.txtUserLastName(),
                    [this](QKeyEvent* event) { return txtUserLastNameKeyPress(event); });
}

// The returns before the Session is filled leave it and the connection's claim untouched and put
// the focus where the pupil has to type again.
void LoginController::btnLoginClick()
{
    Session& s = m_session;
    QLineEdit* userField = m_box.txtUserFirstName();
    QLineEdit* passwordField = m_box.txtUserLastName();
    // Trimming only decides whether an entry is empty; the entries are used as typed.
    const QString userName = userField->text();
    const QString password = passwordField->text();
    if (trimControls(userName).isEmpty()) {
        showInfo(QStringLiteral("Sie müssen Ihren Benutzernamen eingeben!"));
        userField->setFocus();
        return;
    }
    if (trimControls(password).isEmpty()) {
        showInfo(QStringLiteral("Sie müssen Ihren Nachnamen eingeben!"));
        passwordField->setFocus();
        return;
    }

    const AccountStore::Login account = AccountStore(m_db).login(userName, password);
    // The database may compare names without regard to case; the server's test does not.
    if (account.outcome == AccountStore::Login::Outcome::Unknown) {
        showInfo(QStringLiteral("Benutzer ist unbekannt!"));
        userField->setFocus();
        return;
    }
    if (account.outcome == AccountStore::Login::Outcome::WrongPassword) {
        showInfo(QStringLiteral("Das Passwort ist nicht korrekt!"));
        passwordField->setFocus();
        return;
    }
    if (account.outcome == AccountStore::Login::Outcome::Throttled) {
        showInfo(ThrottledText);
        passwordField->setFocus();
        return;
    }

    // Everything comes from the account whose password matched, never from another
    // account of the same name.
    s.DemoUser = userName == m_settings.DemoUser && password == m_settings.DemoPass;
    s.strCurrentUser = account.firstName;
    s.strCurrentUserName = account.lastName;
    s.usr_data_id = account.usrDataId;
    s.claim = account.claim;
    // Needed before both ways on from here: setUp changes the account of the connection's claim,
    // and the session start's statements run under it.
    m_db.setClaim(account.claim);
    const bool awaitingSetUp = account.awaitingSetUp;

    // No session begins on this path: loginSucceeded is not reached, so no login row is written,
    // and the pupil logs in afresh with the chosen pair.
    if (awaitingSetUp) {
        if (frmChangePassword)
            frmChangePassword->exec();
        showMessage(QStringLiteral("Melde Dich jetzt mit Deinen Zugangsdaten an"));
        userField->clear();
        passwordField->clear();
        userField->setFocus();
        return;
    }

    loginSucceeded();
}

// boolLoginSuccess must be set before StartMain, which otherwise refuses at once. passwordAccepted
// goes out before the outcome is known, so its receivers cannot take the session for open;
// loggedIn tells them that.
void LoginController::loginSucceeded()
{
    Session& s = m_session;
    emit passwordAccepted(s.DemoUser);
    s.boolLoginSuccess = true;
    m_box.btnLogin()->setFocus();

    if (StartMain() != SessionStart::Outcome::Completed)
        return;

    m_box.setEnabled(false);
    // For a regular account open() has just written the note. With a tick every 60 seconds and a
    // limit of 180, one missed tick does not make the run look dead.
    m_noteAlive->start();
    emit loggedIn(s.DemoUser);
}

SessionStart::Outcome LoginController::StartMain()
{
    if (!m_session.boolLoginSuccess)
        return SessionStart::Outcome::Refused;

    // Comes before open(), so a program that ends for an update has written no login row or note.
    const SessionStart::Update update = m_sessionStart.newerVersion();
    switch (update.kind) {
    case SessionStart::Update::Kind::None:
        break;
    case SessionStart::Update::Kind::Compulsory:
        showMessage(QStringLiteral(
            "Diese Version ist veraltet! Bitte laden und installieren Sie die Neue."));
        endForUpdate(update.download);
        return SessionStart::Outcome::ProgramEnds;
    case SessionStart::Update::Kind::Offered:
        // Declining leaves the switch and opens the session with the present version.
        if (!askYesNo(QStringLiteral("Es gibt eine neue Version. Neue Version laden?")))
            break;
        endForUpdate(update.download);
        return SessionStart::Outcome::ProgramEnds;
    }

    const SessionStart::Outcome outcome = m_sessionStart.open();
    // open() has already set boolLoginSuccess back to false, so a later signInEnded does nothing
    // for this attempt.
    if (outcome == SessionStart::Outcome::Refused)
        showMessage(QStringLiteral("Der Benutzer, der angemeldet werden soll, ist noch aktiv"));
    return outcome;
}

void LoginController::endForUpdate(const QUrl& download)
{
    // Empty when the listed link is not an http or https address; the program is then told to end
    // without a download being offered.
    if (!download.isEmpty())
        emit downloadOffered(download);
    showMessage(QStringLiteral("Der Trainer wird jetzt beendet und der Downloadlink gestartet"));
    emit programMustEnd();
}

// btnLoginClick recognises the demonstration by comparing the fields with these same settings, so
// the pair must go in unchanged.
void LoginController::ABtnDemoClick()
{
    m_box.txtUserFirstName()->setText(m_settings.DemoUser);
    m_box.txtUserLastName()->setText(m_settings.DemoPass);
    emit demonstrationChosen();
}

bool LoginController::txtUserLastNameKeyPress(QKeyEvent* event)
{
    if (!isEnterKey(event))
        return false;
    // Only moves the focus: the button is auto-default, so a second Enter presses it.
    m_box.btnLogin()->setFocus();
    return true;
}

void LoginController::signInEnded()
{
    Session& s = m_session;
    if (!s.boolLoginSuccess)
        return;
    showMessage(QStringLiteral("Deine Anmeldung ist abgelaufen. Bitte melde Dich neu an."));
    // The logout goes first, because recordLogout needs the usr_login_id and recordClaim cleared
    // below. A failure must not keep the state from being cleared or the box from opening again.
    try {
        m_sessionStart.recordLogout();
    } catch (const std::exception&) {
        // The login note keeps the run: the next login closes its row.
    }
    m_noteAlive->stop();
    s.boolLoginSuccess = false;
    // With 0 here, keepNoteAlive and the recordLogout of a later FormClose return without touching
    // a row or a note.
    s.usr_login_id = 0;
    s.claim.clear();
    s.recordClaim.clear();
    m_db.setClaim({});
    m_box.setEnabled(true);
    m_box.txtUserLastName()->clear();
    m_box.txtUserFirstName()->setFocus();
    emit loggedOut();
}

void LoginController::FormClose()
{
    m_sessionStart.recordLogout();
}
