/*
 * Turns the entries of the contact box into a mail. Absenden first writes them as lines into
 * memotext, and EMailversand() then reads the body back from that document, so the text must be
 * complete before the send starts. A failed send leaves by exception, which skips the hiding of
 * the box.
 */
#include "contact/ContactController.h"

#include "common/ErrorReport.h"
#include "contact/ContactBox.h"
#include "contact/MailMessage.h"
#include "contact/SmtpClient.h"
#include "core/AppSettings.h"
#include "core/Text.h"

#include <QAbstractButton>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

// The box, button, text field and settings are held by reference and must outlive this object's
// use of them.
ContactController::ContactController(ContactBox& box, QAbstractButton& infoButton,
                                     QPlainTextEdit& memotext, const AppSettings& settings,
                                     QObject* parent)
    : QObject(parent), m_box(box), m_info(infoButton), m_memotext(memotext), m_settings(settings)
{
    connect(&m_info, &QAbstractButton::clicked, this, guarded([this] { ABtnInfoClick(); }));
    connect(m_box.BBtnSend(), &QAbstractButton::clicked, this,
            guarded([this] { BBtnSendClick(); }));
}

void ContactController::offerInfo()
{
    m_box.hide();
    m_info.show();
}

void ContactController::ABtnInfoClick()
{
    m_info.hide();
    m_box.show();
}

void ContactController::BBtnSendClick()
{
    // The customer's address is only text in the body, so an entry that is not blank passes here.
    // Sender and recipient come from the settings.
    if (trimControls(m_box.txtEmail()->text()).isEmpty()) {
        m_box.hide();
        m_info.show();
        return;
    }
    const QString recipient = m_settings.MailTo;

    // Lines left from an earlier request would otherwise go out again with this one.
    m_memotext.clear();
    m_memotext.appendPlainText(QStringLiteral("Infoanfrage über die Demoversion des Lingotaks"));
    m_memotext.appendPlainText(QStringLiteral("Datum: ") +
                               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    m_memotext.appendPlainText(QStringLiteral("Kunde: ") + m_box.txtKunde()->text());
    m_memotext.appendPlainText(QStringLiteral("EMail: ") + m_box.txtEmail()->text());
    m_memotext.appendPlainText(QStringLiteral("Text: ") + m_box.txtText()->text());

    EMailversand(recipient);

    // Reached only when the send has succeeded. The info button stays hidden here, unlike after a
    // blank address.
    m_box.hide();
}

void ContactController::EMailversand(const QString& recipient)
{
    // Read at each send, so the server values are those the settings hold at that moment.
    const AppSettings& s = m_settings;
    SmtpClient smtp;
    smtp.user = s.SMTPUser;
    smtp.password = s.SMTPPass;
    smtp.host = s.SMTPHost;
    smtp.port = s.SMTPPort;

    MailMessage mail;
    mail.from = s.MailFrom;
    mail.to = recipient;
    mail.subject = Subject;
    // Block by block: the plain-text view would turn no-break spaces into blanks.
    for (QTextBlock b = m_memotext.document()->begin(); b.isValid(); b = b.next())
        mail.bodyLines += b.text();

    smtp.sendWhileWaiting(mail.from, mail.to, mail.toBytes());
}
