#include "accounts/LoginController.h"

#include "accounts/AccountStore.h"
#include "accounts/Passwords.h"
#include "accounts/TfrmChangePassword.h"
#include "common/AppContext.h"
#include "common/MessageService.h"
#include "common/Text.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

LoginController::LoginController(AppContext& ctx, const MainWidgets& w, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_w(w), m_session(ctx)
{
    // Enter on the focused Login button presses it, as Enter in the password field
    // only moves the focus there.
    if (m_w.btnLogin)
        m_w.btnLogin->setAutoDefault(true);
}

void LoginController::btnLoginClick()
{
    Session& s = m_ctx.session;
    // Trimming only decides whether an entry is empty; the entries are used as typed.
    const QString userName = m_w.txtUserFirstName->text();
    const QString password = m_w.txtUserLastName->text();
    if (trimControls(userName).isEmpty()) {
        showInfo(QStringLiteral("Sie müssen Ihren Benutzernamen eingeben!"));
        m_w.txtUserFirstName->setFocus();
        return;
    }
    if (trimControls(password).isEmpty()) {
        showInfo(QStringLiteral("Sie müssen Ihren Nachnamen eingeben!"));
        m_w.txtUserLastName->setFocus();
        return;
    }

    Rows accounts = AccountStore(m_ctx.ZConn).accountsNamed(userName);
    // The database may compare names without regard to case; the login does not.
    if (accounts.text(QStringLiteral("usr_username")) != userName) {
        showInfo(QStringLiteral("Benutzer ist unbekannt!"));
        m_w.txtUserFirstName->setFocus();
        return;
    }

    s.DemoUser = userName == m_ctx.settings.DemoUser && password == m_ctx.settings.DemoPass;
    s.strCurrentUser = accounts.text(QStringLiteral("usr_firstname"));
    s.strCurrentUserName = accounts.text(QStringLiteral("usr_lastname"));
    s.usr_data_id = accounts.integer(QStringLiteral("usr_data_id"));
    const bool awaitingSetUp = accounts.boolean(QStringLiteral("change_pw"));

    // Any account of this name whose password admits the entry lets the login in.
    bool admitted = false;
    for (accounts.first(); !accounts.atEnd() && !admitted; accounts.next())
        admitted = passwordMatches(accounts.text(QStringLiteral("usr_password")), password);
    if (!admitted) {
        showInfo(QStringLiteral("Das Passwort ist nicht korrekt!"));
        m_w.txtUserLastName->setFocus();
        return;
    }

    if (awaitingSetUp) {
        if (frmChangePassword)
            frmChangePassword->exec();
        showMessage(QStringLiteral("Melde Dich jetzt mit Deinen Zugangsdaten an"));
        m_w.txtUserFirstName->clear();
        m_w.txtUserLastName->clear();
        m_w.txtUserFirstName->setFocus();
        return;
    }

    loginSucceeded();
}

void LoginController::loginSucceeded()
{
    Session& s = m_ctx.session;
    if (!s.DemoUser) {
        m_w.GrpBoxKontakt->hide();
        m_w.ABtnDemo->setEnabled(false);
    }
    s.boolLoginSuccess = true;
    m_w.btnLogin->setFocus();

    if (m_session.StartMain() != SessionStart::Outcome::Completed)
        return;

    m_w.grpBoxLogin->setEnabled(false);
    m_w.grpBoxCode->show();
    if (s.DemoUser) {
        m_w.txtCode->setText(QString::fromLatin1(DemoCode));
        m_w.txtCode->setReadOnly(true);
    } else {
        m_w.txtCode->setReadOnly(false);
    }
    m_w.GrpBoxStatistik->show();
}

void LoginController::ABtnDemoClick()
{
    m_w.txtUserFirstName->setText(m_ctx.settings.DemoUser);
    m_w.txtUserLastName->setText(m_ctx.settings.DemoPass);
    m_w.GrpBoxKontakt->hide();
    m_w.ABtnInfo->show();
}

bool LoginController::txtUserLastNameKeyPress(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    m_w.btnLogin->setFocus();
    return true;
}

void LoginController::FormClose()
{
    m_session.recordLogout();
}
