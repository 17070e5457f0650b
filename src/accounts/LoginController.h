#pragma once

#include "accounts/SessionStart.h"
#include "common/MainWidgets.h"

#include <QObject>

struct AppContext;
class QKeyEvent;

// The login box of the main window: login, demonstration button, session start
// and the logout record.
class LoginController : public QObject
{
    Q_OBJECT
public:
    LoginController(AppContext& ctx, const MainWidgets& w, QObject* parent = nullptr);

    void btnLoginClick();
    void ABtnDemoClick();
    // Enter in the password field; returns true when the key is consumed.
    bool txtUserLastNameKeyPress(QKeyEvent* event);
    // The logout record, run when the main window closes. Throws on a database error.
    void FormClose();

    // The session start run after a successful password test.
    SessionStart& session() { return m_session; }

    // The exercise code the demonstration account works with.
    static constexpr const char* DemoCode = "7K3QD";

private:
    // Steps after the password was accepted: session start, then the code and
    // statistics boxes.
    void loginSucceeded();

    AppContext& m_ctx;
    MainWidgets m_w;
    SessionStart m_session;
};
