#pragma once

#include "common/MainWidgets.h"

#include <QObject>
#include <QString>

struct AppContext;

// The contact box of the main window: a demonstration user's request for
// information, sent by mail to the address of the settings.
class ContactController : public QObject
{
    Q_OBJECT
public:
    ContactController(AppContext& ctx, const MainWidgets& w, QObject* parent = nullptr);

    static inline const QString Subject =
        QStringLiteral("Lingotak: Info Anfrage über das Demo-Kontaktformular");

    // The info button opens the contact box.
    void ABtnInfoClick();
    // "Absenden": builds the five lines in memotext and sends them; a blank e-mail
    // field closes the box instead. Throws MailError when the send fails (the box
    // then stays open with its entries).
    void BBtnSendClick();
    // Sends the lines of memotext with the fixed subject to recipient, over the
    // mail server of the settings.
    void EMailversand(const QString& recipient);

private:
    AppContext& m_ctx;
    MainWidgets m_w;
};
