#pragma once

#include <QObject>
#include <QString>

class ContactBox;
class QAbstractButton;
class QPlainTextEdit;
struct AppSettings;

// The contact box's behaviour: a demonstration user's request for information, sent
// by mail to the address of the settings. The info button opens the box; memotext
// holds the lines of the mail.
class ContactController : public QObject
{
    Q_OBJECT
public:
    ContactController(ContactBox& box, QAbstractButton& infoButton, QPlainTextEdit& memotext,
                      const AppSettings& settings, QObject* parent = nullptr);

    static inline const QString Subject =
        QStringLiteral("Lingotak: Info Anfrage über das Demo-Kontaktformular");

    // The demonstration is chosen: the box closes, its info button shows.
    void offerInfo();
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
    ContactBox& m_box;
    QAbstractButton& m_info;
    QPlainTextEdit& m_memotext;
    const AppSettings& m_settings;
};
