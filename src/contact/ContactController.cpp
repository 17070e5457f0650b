#include "contact/ContactController.h"

#include "common/AppContext.h"

ContactController::ContactController(AppContext& ctx, const MainWidgets& w, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_w(w)
{
}

void ContactController::ABtnInfoClick() {}

void ContactController::BBtnSendClick() {}
