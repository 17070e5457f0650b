#include "contact/ContactController.h"

#include "common/AppContext.h"
#include "common/Text.h"
#include "contact/MailMessage.h"
#include "contact/SmtpClient.h"

#include <QAbstractButton>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

ContactController::ContactController(AppContext& ctx, const MainWidgets& w, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_w(w)
{
}

void ContactController::ABtnInfoClick()
{
    m_w.ABtnInfo->hide();
    m_w.GrpBoxKontakt->show();
}

void ContactController::BBtnSendClick()
{
    if (trimControls(m_w.txtEmail->text()).isEmpty()) {
        m_w.GrpBoxKontakt->hide();
        m_w.ABtnInfo->show();
        return;
    }
    const QString recipient = m_ctx.settings.MailTo;

    m_w.memotext->clear();
    m_w.memotext->appendPlainText(QStringLiteral("Infoanfrage über die Demoversion des Lingotaks"));
    m_w.memotext->appendPlainText(QStringLiteral("Datum: ") +
                                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    m_w.memotext->appendPlainText(QStringLiteral("Kunde: ") + m_w.txtKunde->text());
    m_w.memotext->appendPlainText(QStringLiteral("EMail: ") + m_w.txtEmail->text());
    m_w.memotext->appendPlainText(QStringLiteral("Text: ") + m_w.txtText->text());

    EMailversand(recipient);

    m_w.GrpBoxKontakt->hide();
}

void ContactController::EMailversand(const QString& recipient)
{
    const AppSettings& s = m_ctx.settings;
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
    for (QTextBlock b = m_w.memotext->document()->begin(); b.isValid(); b = b.next())
        mail.bodyLines += b.text();

    smtp.sendWhileWaiting(mail.from, mail.to, mail.toBytes());
}
