#pragma once

#include "common/MainWidgets.h"

#include <QObject>

struct AppContext;

// The contact box of the main window: a demonstration user's request for
// information, sent by mail.
class ContactController : public QObject
{
    Q_OBJECT
public:
    ContactController(AppContext& ctx, const MainWidgets& w, QObject* parent = nullptr);

    void ABtnInfoClick();
    void BBtnSendClick();

private:
    AppContext& m_ctx;
    MainWidgets m_w;
};
