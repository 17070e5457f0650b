#include "accounts/LoginController.h"

#include "common/AppContext.h"

LoginController::LoginController(AppContext& ctx, const MainWidgets& w, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_w(w)
{
}

void LoginController::btnLoginClick() {}

void LoginController::ABtnDemoClick() {}

bool LoginController::txtUserLastNameKeyPress(QKeyEvent*)
{
    return false;
}

void LoginController::FormClose() {}
