// The main window's boxes together: what a login, the demonstration button and the
// info button do to the other boxes, Tab and Enter across the boxes, the trainer
// opened from the code box, and a contact request after a demonstration login.
#include "../contact/SmtpSink.h"
#include "exercise/ExerciseSelection.h"
#include "exercise/TfrmZorvUserLettro.h"
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"
#include "support/MainControls.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

// The demonstration account 1 and the pupil 2 (lena/Sonne7) with the login-history
// rows 5 and 6 of the pupil 7; the exercise "7K3QD" with three words.
const char* Fixture = R"(
INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, usr_lastname,
    active, change_pw)
VALUES (1, 'Demo', 'Kuvo', 'Demo', 'Benutzer', true, false),
       (2, 'lena', 'Sonne7', 'Lena', 'Fischer', true, false);
INSERT INTO lesson_to_code (lesson_to_code_id, code) VALUES (1, '7K3QD');
INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english,
    lupe_points_english)
VALUES (30, 1, 'Hund', 'dog', 'd#g'), (10, 1, 'Haus', 'house', 'h#u#e'),
       (20, 1, 'Apfel', 'apple', 'a#p#e');
INSERT INTO usr_login_history (usr_login_id, usr_data_id) VALUES (5, 7), (6, 7);
)";

} // namespace

class MainBoxesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_markers;
    std::unique_ptr<RecordingMessages> m_messages;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<MainControls> ui;
    int m_openings = 0;

    TfrmZorvUserMain& main() { return m_startup->mainWindow(); }

    void logIn(const QString& user, const QString& password)
    {
        ui->txtUserFirstName->setText(user);
        ui->txtUserLastName->setText(password);
        QTest::mouseClick(ui->btnLogin, Qt::LeftButton);
    }

    // The pupil 7 logged in, the code box shown, as after a login.
    void asLoggedInPupil()
    {
        main().ctx.session = Session{};
        main().ctx.session.usr_data_id = 7;
        main().ctx.session.usr_login_id = 5;
        main().ctx.session.claim = m_db->claimFor(7);
        main().ctx.ZConn.setClaim(main().ctx.session.claim);
        ui->grpBoxCode->show();
    }

    // Counts the trainer's openings instead of opening it.
    void countOpenings()
    {
        ExerciseSelection* selection = &main().exerciseSelection();
        QObject::disconnect(selection, &ExerciseSelection::trainerWanted, &main(), nullptr);
        connect(selection, &ExerciseSelection::trainerWanted, this, [this] { ++m_openings; });
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        m_db = std::make_unique<TestDatabase>(QStringLiteral("main_boxes"));
    }

    void init()
    {
        m_db->clear();
        m_db->run(QString::fromUtf8(Fixture));
        m_messages = std::make_unique<RecordingMessages>();
        m_startup = std::make_unique<Startup>(m_markers.path());
        main().setRunFormShowOnFirstShow(false);
        main().ctx.ZConn.setParams(m_db->params());
        ui = MainControls::of(main());
        m_openings = 0;
        main().show();
        QApplication::setActiveWindow(&main());
        QVERIFY(QTest::qWaitForWindowActive(&main()));
    }

    void cleanup()
    {
        ui.reset();
        m_startup.reset();
        m_messages.reset();
    }

    void loginOpensBoxes_data()
    {
        QTest::addColumn<bool>("press");   // the demonstration button first
        QTest::addColumn<QString>("user"); // typed; null: the button's pair
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<bool>("demo");

        QTest::newRow("pupil") << false << "lena"
                               << "Sonne7" << true << false;
        QTest::newRow("demonstration pair typed by hand") << false << "Demo"
                                                          << "Kuvo" << true << true;
        QTest::newRow("demonstration button") << true << QString() << QString() << true << true;
        QTest::newRow("button, then another account") << true << "lena"
                                                      << "Sonne7" << true << false;
        QTest::newRow("wrong password") << false << "lena"
                                        << "Sonne8" << false << false;
    }

    // A completed login opens the code and statistics boxes, the demonstration
    // account with its code fixed; a pupil's own account closes the contact box and
    // the demonstration button, the demonstration account keeps them as they were.
    void loginOpensBoxes()
    {
        QFETCH(bool, press);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, completes);
        QFETCH(bool, demo);
        ui->GrpBoxKontakt->show();
        if (press) {
            QTest::mouseClick(ui->ABtnDemo, Qt::LeftButton);
            QCOMPARE(ui->txtUserFirstName->text(), QStringLiteral("Demo"));
            QCOMPARE(ui->txtUserLastName->text(), QStringLiteral("Kuvo"));
            QVERIFY(ui->ABtnInfo->isVisible());
            QVERIFY(!ui->GrpBoxKontakt->isVisible());
            QVERIFY(!main().ctx.session.boolLoginSuccess); // the button does not log in
        }
        if (user.isNull())
            QTest::mouseClick(ui->btnLogin, Qt::LeftButton);
        else
            logIn(user, password);

        if (!completes) {
            QCOMPARE(m_messages->texts().size(), 1);
            QVERIFY(ui->grpBoxLogin->isEnabled());
            QVERIFY(!ui->grpBoxCode->isVisible());
            QVERIFY(!ui->GrpBoxStatistik->isVisible());
            QVERIFY(ui->ABtnDemo->isEnabled());
            QVERIFY(ui->GrpBoxKontakt->isVisible());
            return;
        }
        QCOMPARE(m_messages->texts(), QStringList());
        QCOMPARE(main().ctx.session.DemoUser, demo);
        QVERIFY(!ui->grpBoxLogin->isEnabled());
        QVERIFY(ui->grpBoxCode->isVisible());
        QVERIFY(ui->GrpBoxStatistik->isVisible());
        QCOMPARE(ui->txtCode->isReadOnly(), demo);
        QCOMPARE(ui->txtCode->text(), demo ? QStringLiteral("7K3QD") : QString());
        QCOMPARE(ui->ABtnDemo->isEnabled(), demo);
        QCOMPARE(ui->GrpBoxKontakt->isVisible(), demo && !press);
        QCOMPARE(ui->ABtnInfo->isVisible(), press);
    }

    // The login's claim is turned away: its school day has ended, or a teacher reset
    // the password meanwhile. The next statement says so in German and opens the
    // login box again. After the day's end the run's own claim still records the
    // logout; after a reset that one is withdrawn too, and the next login of the
    // pupil closes the row. Either way the pupil logs in again.
    void anEndedLoginReturnsToTheLoginBox_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("the school day ended") << false;
        QTest::newRow("a teacher reset the password") << true;
    }

    void anEndedLoginReturnsToTheLoginBox()
    {
        QFETCH(bool, reset);
        logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        QVERIFY(ui->grpBoxCode->isVisible());
        const int run = main().ctx.session.usr_login_id;
        QVERIFY(run > 0);
        if (reset) {
            m_db->run(
                QStringLiteral("UPDATE usr_data SET usr_password = 'Mond3' WHERE usr_data_id = 2"));
        } else {
            const QByteArray ended =
                m_db->query(QStringLiteral("SELECT lt_sign_claim('f', 2, 0, now() - interval "
                                           "'1 minute') AS c"))
                    .text(QStringLiteral("c"))
                    .toLatin1();
            main().ctx.session.claim = ended;
            main().ctx.ZConn.setClaim(ended);
        }
        const auto closed = [&] {
            return !m_db->query(QStringLiteral("SELECT logout_time FROM usr_login_history "
                                               "WHERE usr_login_id = ?"),
                                {run})
                        .text(QStringLiteral("logout_time"))
                        .isEmpty();
        };

        ui->txtCode->setText(QStringLiteral("7K3QD"));
        QTest::mouseClick(ui->bBtnStart, Qt::LeftButton);
        QCOMPARE(m_messages->texts(),
                 QStringList{
                     QStringLiteral("Deine Anmeldung ist abgelaufen. Bitte melde Dich neu an.")});
        QVERIFY(ui->grpBoxLogin->isEnabled());
        QVERIFY(!ui->grpBoxCode->isVisible());
        QVERIFY(!main().ctx.session.boolLoginSuccess);
        QCOMPARE(closed(), !reset);

        m_messages->clear();
        logIn(QStringLiteral("lena"), reset ? QStringLiteral("Mond3") : QStringLiteral("Sonne7"));
        QCOMPARE(m_messages->texts(), QStringList());
        QVERIFY(ui->grpBoxCode->isVisible());
        QVERIFY(closed());
    }

    // The info button opens the contact box after the demonstration button.
    void infoButtonOpensContactBox()
    {
        QVERIFY(!ui->ABtnInfo->isVisible());
        QVERIFY(!ui->GrpBoxKontakt->isVisible());
        QTest::mouseClick(ui->ABtnDemo, Qt::LeftButton);
        QVERIFY(ui->ABtnInfo->isVisible());
        QTest::mouseClick(ui->ABtnInfo, Qt::LeftButton);
        QVERIFY(ui->GrpBoxKontakt->isVisible());
        QVERIFY(!ui->ABtnInfo->isVisible());
    }

    void enterInContactFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("login");
        for (const char* field : {"txtKunde", "txtEmail", "txtText"}) {
            QTest::addRow("%s before login", field) << QString::fromLatin1(field) << false;
            QTest::addRow("%s after demonstration login", field)
                << QString::fromLatin1(field) << true;
        }
    }

    // Enter is swallowed: before a login the focus stays, after a demonstration
    // login it moves to Start. Nothing is sent either way.
    void enterInContactFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, login);
        QTest::mouseClick(ui->ABtnDemo, Qt::LeftButton);
        if (login) {
            QTest::mouseClick(ui->btnLogin, Qt::LeftButton);
            QVERIFY(ui->grpBoxCode->isVisible());
        }
        QTest::mouseClick(ui->ABtnInfo, Qt::LeftButton);
        QVERIFY(ui->GrpBoxKontakt->isVisible());
        ui->txtKunde->setText(QStringLiteral("Erika"));
        ui->txtEmail->setText(QStringLiteral("erika@example.org"));
        ui->txtText->setText(QStringLiteral("Hallo"));
        auto* edit = main().findChild<QLineEdit*>(field);
        QVERIFY(edit);
        const QString before = edit->text();
        edit->setFocus();

        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), before);
        QCOMPARE(QApplication::focusWidget(), login ? static_cast<QWidget*>(ui->bBtnStart) : edit);
        QVERIFY(ui->GrpBoxKontakt->isVisible());
        QCOMPARE(m_messages->shown.size(), 0);
    }

    // The request goes out as before a login.
    void contactRequestAfterDemonstrationLogin()
    {
        using namespace TestMail;
        SmtpSink sink(User, Password);
        QVERIFY2(sink.start(), qPrintable(sink.error()));
        AppSettings& s = main().ctx.settings;
        s.SMTPHost = QStringLiteral("127.0.0.1");
        s.SMTPPort = sink.port();
        s.SMTPUser = User;
        s.SMTPPass = Password;
        s.MailFrom = From;
        s.MailTo = To;
        QTest::mouseClick(ui->ABtnDemo, Qt::LeftButton);
        QTest::mouseClick(ui->btnLogin, Qt::LeftButton);
        QVERIFY(main().ctx.session.DemoUser);
        QTest::mouseClick(ui->ABtnInfo, Qt::LeftButton);
        ui->txtKunde->setText(QStringLiteral("Erika"));
        ui->txtEmail->setText(QStringLiteral("erika@example.org"));
        ui->txtText->setText(QStringLiteral("Hallo"));

        QTest::mouseClick(ui->BBtnSend, Qt::LeftButton);
        QCOMPARE(m_messages->shown.size(), 0);
        const QList<QJsonObject> mails = sink.mails();
        QCOMPARE(mails.size(), 1);
        QCOMPARE(strings(mails.first()[u"body_lines"]).value(2), QStringLiteral("Kunde: Erika"));
        QVERIFY(!ui->GrpBoxKontakt->isVisible());
        QVERIFY(!ui->ABtnInfo->isVisible());
        QTest::mouseClick(ui->ABtnDemo, Qt::LeftButton);
        QVERIFY(ui->ABtnInfo->isVisible());
    }

    // Tab and Enter as a pupil presses them, from a field of one of the boxes: the tab
    // order skips the picture buttons, and Enter on the focused Start button starts.
    void keyboardFocus_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("openings");
        const QStringList tab{QStringLiteral("Tab")};
        const QStringList enter{QStringLiteral("Enter")};
        const QStringList twice{QStringLiteral("Enter"), QStringLiteral("Enter")};
        QTest::newRow("user name, Tab") << "txtUserFirstName" << tab << "txtUserLastName" << 0;
        QTest::newRow("password, Tab") << "txtUserLastName" << tab << "btnLogin" << 0;
        QTest::newRow("Login, Tab") << "btnLogin" << tab << "txtCode" << 0;
        QTest::newRow("code, Tab") << "txtCode" << tab << "bBtnStart" << 0;
        QTest::newRow("Start, Tab") << "bBtnStart" << tab << "txtKunde" << 0;
        QTest::newRow("name, Tab") << "txtKunde" << tab << "txtEmail" << 0;
        QTest::newRow("e-mail, Tab") << "txtEmail" << tab << "BBtnSend" << 0;
        QTest::newRow("Absenden, Tab") << "BBtnSend" << tab << "txtText" << 0;
        QTest::newRow("message, Tab, round again") << "txtText" << tab << "txtUserFirstName" << 0;
        QTest::newRow("code, Enter") << "txtCode" << enter << "bBtnStart" << 0;
        QTest::newRow("code, Enter twice") << "txtCode" << twice << "bBtnStart" << 1;
        QTest::newRow("name, Enter twice") << "txtKunde" << twice << "bBtnStart" << 1;
        QTest::newRow("message, Enter twice") << "txtText" << twice << "bBtnStart" << 1;
    }

    void keyboardFocus()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, keys);
        QFETCH(QString, focus);
        QFETCH(int, openings);
        asLoggedInPupil();
        countOpenings();
        ui->GrpBoxKontakt->show();
        ui->txtCode->setText(QStringLiteral("7K3QD"));
        auto* start = main().findChild<QWidget*>(from);
        QVERIFY(start);
        start->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), start);
        for (const QString& key : keys)
            QTest::keyClick(QApplication::focusWidget(),
                            key == u"Tab" ? Qt::Key_Tab : Qt::Key_Return);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(m_openings, openings);
    }

    void opensTheTrainerModally()
    {
        asLoggedInPupil();
        QWidget* trainer = frmZorvUserLettro;
        QVERIFY(trainer);
        // Closes the trainer once it is up; the selection returns only then.
        bool wasOpen = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() == trainer) {
                wasOpen = true;
                trainer->close();
            }
        });
        closer.start(200);
        ui->txtCode->setText(QStringLiteral("7K3QD"));
        QTest::mouseClick(ui->bBtnStart, Qt::LeftButton);
        closer.stop();

        QVERIFY(wasOpen);
        QVERIFY(!trainer->isVisible());
        // The trainer started its run: the attempt's progress row is there.
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_running_exercise "
                                            "WHERE usr_data_id = 7 AND type_exercise_id = 1"))
                     .integer(QStringLiteral("n")),
                 1);
    }
};

QTEST_MAIN(MainBoxesTest)
#include "test_main_boxes.moc"
