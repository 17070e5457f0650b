// The contact box on its own, driven by keys and clicks: opening it, sending a
// request to the local mail server, a blank e-mail field and failed sends. Its place
// in the main window (the demonstration login, Enter in its fields) is tested with
// the main window (tests/shell).
#include "SmtpSink.h"
#include "contact/ContactBox.h"
#include "contact/ContactController.h"
#include "core/AppSettings.h"
#include "support/RecordingMessages.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

// Ends the test after a failure inside a helper.
#define RETURN_IF_FAILED()                                                                         \
    do {                                                                                           \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace {

using namespace TestMail;

const QString Subject = QStringLiteral("Lingotak: Info Anfrage über das Demo-Kontaktformular");

// Types text into the field key by key, one character (or surrogate pair) per key,
// so letters beyond Latin-1 arrive as a keyboard would send them.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// The contact box with the two controls of the main window it works with: its info
// button and the hidden memo that holds the mail's lines.
struct ContactBoxUnderTest
{
    ContactBoxUnderTest()
    {
        window.resize(760, 580);
        GrpBoxKontakt->setGeometry(194, 407, 551, 150);
        GrpBoxKontakt->hide();
        ABtnInfo->setGeometry(177, 502, 112, 47);
        ABtnInfo->hide();
        memotext->hide();
    }

    AppSettings settings;
    QWidget window;
    ContactBox* GrpBoxKontakt = new ContactBox(&window);
    QToolButton* ABtnInfo = new QToolButton(&window);
    QPlainTextEdit* memotext = new QPlainTextEdit(&window);
    ContactController contact{*GrpBoxKontakt, *ABtnInfo, *memotext, settings};
    QLineEdit* txtKunde = GrpBoxKontakt->txtKunde();
    QLineEdit* txtEmail = GrpBoxKontakt->txtEmail();
    QLineEdit* txtText = GrpBoxKontakt->txtText();
    QPushButton* BBtnSend = GrpBoxKontakt->BBtnSend();
};

} // namespace

class ContactBoxTest : public QObject
{
    Q_OBJECT

private:
    SmtpSink m_sink{User, Password};
    std::unique_ptr<RecordingMessages> m_messages;
    std::unique_ptr<ContactBoxUnderTest> m_box;

    ContactBoxUnderTest* ui() { return m_box.get(); }

    // What the main window's demonstration button does to the contact box.
    void pressDemoButton() { m_box->contact.offerInfo(); }

    void openBox()
    {
        pressDemoButton();
        QVERIFY(ui()->ABtnInfo->isVisible());
        QTest::mouseClick(ui()->ABtnInfo, Qt::LeftButton);
        QVERIFY(ui()->GrpBoxKontakt->isVisible());
    }

    void fill(const QString& name, const QString& email, const QString& text)
    {
        type(ui()->txtKunde, name);
        type(ui()->txtEmail, email);
        type(ui()->txtText, text);
    }

    void send() { QTest::mouseClick(ui()->BBtnSend, Qt::LeftButton); }

    QStringList memoLines()
    {
        QStringList lines;
        for (QTextBlock b = ui()->memotext->document()->begin(); b.isValid(); b = b.next())
            lines += b.text();
        return lines;
    }

    static QStringList expectedLines(const QString& date, const QString& name, const QString& email,
                                     const QString& text)
    {
        return {QStringLiteral("Infoanfrage über die Demoversion des Lingotaks"),
                QStringLiteral("Datum: ") + date, QStringLiteral("Kunde: ") + name,
                QStringLiteral("EMail: ") + email, QStringLiteral("Text: ") + text};
    }

    // The one mail that arrived carries the request with exactly these entries.
    void checkArrived(const QString& name, const QString& email, const QString& text)
    {
        const QList<QJsonObject> mails = m_sink.mails();
        QCOMPARE(mails.size(), 1);
        const QJsonObject& mail = mails.first();
        QCOMPARE(mail[u"subject"].toString(), Subject);
        const QStringList body = strings(mail[u"body_lines"]);
        // The date line is the date of sending; a test running over midnight sees either day.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday =
            QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        if (body.value(1) != QStringLiteral("Datum: ") + today)
            QCOMPARE(body, expectedLines(yesterday, name, email, text));
        else
            QCOMPARE(body, expectedLines(today, name, email, text));
        QCOMPARE(strings(mail[u"rcpt_tos"]), QStringList{To});
        QCOMPARE(mail[u"mail_from"].toString(), From);
        QCOMPARE(mail[u"from"].toString(), From);
        QCOMPARE(mail[u"to"].toString(), To);
        QCOMPARE(mail[u"auth_user"].toString(), User);
        QCOMPARE(mail[u"content_type"].toString(), QStringLiteral("text/plain"));
        QCOMPARE(mail[u"charset"].toString(), QStringLiteral("utf-8"));
        QVERIFY(!mail[u"date"].toString().isEmpty());
        QVERIFY(!mail[u"message_id"].toString().isEmpty());
        QCOMPARE(strings(mail[u"defects"]), QStringList());
        QCOMPARE(memoLines(), body);
    }

private slots:
    void initTestCase()
    {
        // The date line must not follow the regional date format.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void init()
    {
        if (!m_sink.running())
            QVERIFY2(m_sink.start(), qPrintable(m_sink.error()));
        m_sink.clear();
        m_messages = std::make_unique<RecordingMessages>();
        m_box = std::make_unique<ContactBoxUnderTest>();
        AppSettings& s = m_box->settings;
        s.SMTPHost = QStringLiteral("127.0.0.1");
        s.SMTPPort = m_sink.port();
        s.SMTPUser = User;
        s.SMTPPass = Password;
        s.MailFrom = From;
        s.MailTo = To;
        m_box->window.show();
        QApplication::setActiveWindow(&m_box->window);
        QVERIFY(QTest::qWaitForWindowActive(&m_box->window));
    }

    void cleanup()
    {
        m_box.reset();
        m_messages.reset();
    }

    void infoButtonOpensBox()
    {
        QVERIFY(!ui()->ABtnInfo->isVisible());
        QVERIFY(!ui()->GrpBoxKontakt->isVisible());
        openBox();
        RETURN_IF_FAILED();
        QVERIFY(!ui()->ABtnInfo->isVisible());

        // Tab order inside the box: name, e-mail, Absenden, message.
        ui()->txtKunde->setFocus();
        for (QWidget* next :
             {static_cast<QWidget*>(ui()->txtEmail), static_cast<QWidget*>(ui()->BBtnSend),
              static_cast<QWidget*>(ui()->txtText)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void sendsRequest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("text");
        QTest::addRow("plain") << QStringLiteral("Erika Mustermann")
                               << QStringLiteral("erika@example.org")
                               << QStringLiteral("Bitte schicken Sie mir Infos.");
        QTest::addRow("empty name and message")
            << QString() << QStringLiteral("a@example.org") << QString();
        QTest::addRow("blanks kept")
            << QStringLiteral("  Erika  ") << QStringLiteral(" erika@example.org ")
            << QStringLiteral("  Text  ");
        QTest::addRow("quotes and umlauts")
            << QStringLiteral("Jürgen \"Jo\" O'Neil") << QStringLiteral("jö@example.org")
            << QStringLiteral("Grüße – „Maß“ ß € 😀 <b>&amp;</b> \\ = ?=");
        QTest::addRow("leading dots")
            << QStringLiteral(".Punkt") << QStringLiteral(".x@example.org") << QStringLiteral(".");
        QTest::addRow("header-like text")
            << QStringLiteral("Bcc: x@evil.example")
            << QStringLiteral("x@evil.example, y@evil.example")
            << QStringLiteral("=?UTF-8?B?QmNjOiB4QGV2aWwuZXhhbXBsZQ==?=");
        QTest::addRow("long text")
            << QStringLiteral("Ä").repeated(120) << QStringLiteral("lang@example.org")
            << QStringLiteral("Eine lange Nachricht über Wörter. ").repeated(40);
    }

    // The request arrives once with the fixed subject, the five lines and the entries
    // as typed; the box closes and the info button stays away until the
    // demonstration button is pressed again.
    void sendsRequest()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, text);
        openBox();
        RETURN_IF_FAILED();
        fill(name, email, text);
        QCOMPARE(ui()->txtText->text(), text);

        send();
        QCOMPARE(m_messages->shown.size(), 0);
        checkArrived(name, email, text);
        RETURN_IF_FAILED();
        QVERIFY(!ui()->GrpBoxKontakt->isVisible());
        QVERIFY(!ui()->ABtnInfo->isVisible());
        QTRY_COMPARE(m_sink.closed(), m_sink.opened());

        pressDemoButton();
        QVERIFY(ui()->ABtnInfo->isVisible());
    }

    void blankEmailSendsNothing_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addRow("empty") << QString();
        QTest::addRow("blanks") << QStringLiteral("   ");
    }

    void blankEmailSendsNothing()
    {
        QFETCH(QString, email);
        openBox();
        RETURN_IF_FAILED();
        fill(QStringLiteral("Erika"), email, QStringLiteral("Hallo"));
        const int opened = m_sink.opened();
        send();
        QVERIFY(!ui()->GrpBoxKontakt->isVisible());
        QVERIFY(ui()->ABtnInfo->isVisible());
        QCOMPARE(m_messages->shown.size(), 0);
        QCOMPARE(m_sink.opened(), opened);
        QCOMPARE(m_sink.mails().size(), 0);
    }

    void failedSendKeepsBox_data()
    {
        QTest::addColumn<bool>("stopServer");
        QTest::addRow("wrong password") << false;
        QTest::addRow("server stopped") << true;
    }

    // The standard error report, the box open with its entries; "Absenden" again
    // sends once the server takes the mail.
    void failedSendKeepsBox()
    {
        QFETCH(bool, stopServer);
        const int port = m_sink.port();
        if (stopServer)
            m_sink.stop();
        else
            m_box->settings.SMTPPass = QStringLiteral("falsch");
        openBox();
        RETURN_IF_FAILED();
        fill(QStringLiteral("Erika"), QStringLiteral("erika@example.org"), QStringLiteral("Hallo"));

        send();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.first().kind, MessageKind::Error);
        QVERIFY2(m_messages->shown.first().text.startsWith(
                     QStringLiteral("Die Mail konnte nicht gesendet werden")),
                 qPrintable(m_messages->shown.first().text));
        QVERIFY(ui()->GrpBoxKontakt->isVisible());
        QVERIFY(!ui()->ABtnInfo->isVisible());
        QCOMPARE(ui()->txtKunde->text(), QStringLiteral("Erika"));
        QCOMPARE(ui()->txtEmail->text(), QStringLiteral("erika@example.org"));
        QCOMPARE(ui()->txtText->text(), QStringLiteral("Hallo"));
        QCOMPARE(m_sink.mails().size(), 0);
        if (!stopServer)
            QTRY_COMPARE(m_sink.closed(), m_sink.opened());

        if (stopServer)
            QVERIFY2(m_sink.start(port), qPrintable(m_sink.error()));
        else
            m_box->settings.SMTPPass = Password;
        m_messages->clear();
        send();
        QCOMPARE(m_messages->shown.size(), 0);
        checkArrived(QStringLiteral("Erika"), QStringLiteral("erika@example.org"),
                     QStringLiteral("Hallo"));
        RETURN_IF_FAILED();
        QVERIFY(!ui()->GrpBoxKontakt->isVisible());
    }
};

QTEST_MAIN(ContactBoxTest)
#include "test_contact_box.moc"
