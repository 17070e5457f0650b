// The login box on its own: the login cases, the demonstration pair, Enter in the
// password field, the first-login set-up and a lost database. What a login means for
// the main window's other boxes is tested with the main window (tests/shell).
#include "AccountsFixture.h"
#include "accounts/LoginBox.h"
#include "accounts/LoginController.h"
#include "accounts/TfrmChangePassword.h"
#include "core/AppSettings.h"
#include "core/Session.h"
#include "passwords/Passwords.h"
#include "store/Database.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Looks a field up by its object name in the form that frmChangePassword points to, so it works
// only while a LoginBoxUnderTest is alive. findChild gives null for a name the form doesn't have,
// and the callers use the result unchecked: a renamed control crashes the test instead of failing
// a comparison.
QLineEdit* formField(const char* name)
{
    return frmChangePassword->findChild<QLineEdit*>(QString::fromLatin1(name));
}

QPushButton* formButton(const char* name)
{
    return frmChangePassword->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Answers the set-up form once it shows: types name and password, then presses
// Speichern, or Abbrechen when `save` is false.
void answerSetUp(const QString& name, const QString& password, bool save,
                 QString* nickWhenShown = nullptr)
{
    // Has to be called before the login that opens the form: logIn returns only once the form is
    // closed, so an answer arranged afterwards would come too late. The lambda copies its
    // arguments, but nickWhenShown is copied as a pointer, so the caller's string must still exist
    // when the form shows.
    whenVisible(frmChangePassword, [=] {
        // Read before the clear below, because the form can still hold the name typed when it was
        // open before.
        if (nickWhenShown)
            *nickWhenShown = formField("txtNick")->text();
        formField("txtNick")->clear();
        QTest::keyClicks(formField("txtNick"), name);
        QTest::keyClicks(formField("txtPassword"), password);
        QTest::mouseClick(formButton(save ? "BBtnGespeichert" : "BbtnCancel"), Qt::LeftButton);
    });
}

// Shown after the set-up form closes, whether it was saved or cancelled; in neither case has the
// user been logged in yet.
const QString LogInNow = QStringLiteral("Melde Dich jetzt mit Deinen Zugangsdaten an");

// The login box shown and active, its controller on the test database, and the
// account set-up form it opens. `ui` reaches the box's controls by their names.
struct LoginBoxUnderTest
{
    // The body runs after all members are built, so setUpForm exists when the global pointer is
    // set to it. The box is shown and activated because QApplication::focusWidget() is null
    // without an active window, and the focus checks depend on it. As the pointer is global, only
    // one of these objects may live at a time.
    explicit LoginBoxUnderTest(const ConnectionParams& db)
    {
        ctx.ZConn.setParams(db);
        frmChangePassword = &setUpForm;
        box.show();
        QApplication::setActiveWindow(&box);
    }
    // A destructor's body runs before the members are destroyed, so the global pointer is cleared
    // while the form still exists and never dangles between tests.
    ~LoginBoxUnderTest() { frmChangePassword = nullptr; }

    // Replaces whatever the two fields held and clicks the button; the password goes into
    // txtUserLastName. If the account still awaits set-up, the form opens and closes inside this
    // call, so the caller sees the finished result on return.
    void logIn(const QString& user, const QString& password)
    {
        box.txtUserFirstName()->setText(user);
        box.txtUserLastName()->setText(password);
        QTest::mouseClick(box.btnLogin(), Qt::LeftButton);
    }
    const Session& session() const { return ctx.session; }
    // The demo flag of the only emission of spy; false when there was none or more.
    static bool demoOf(const QSignalSpy& spy)
    {
        // The size is tested first, so at(0) is never reached on an empty spy. Since false also
        // stands for a wrong number of emissions, the tests compare the spy's size as well.
        return spy.size() == 1 && spy.at(0).at(0).toBool();
    }

    // Declared ahead of the box, the controller and the form because those are built from these
    // members. C++ initialises members in order of declaration and destroys them in reverse, so
    // moving this block down would hand out objects that don't exist yet.
    struct
    {
        Database ZConn;
        Session session;
        AppSettings settings;
        QString localData; // no login note
    } ctx;
    LoginBox box;
    LoginController login{box, ctx.ZConn, ctx.session, ctx.settings, ctx.localData};
    TfrmChangePassword setUpForm{ctx.ZConn, ctx.session, &box};
    // The spies follow the controller they watch, so they connect to a finished object and are
    // gone before it is.
    QSignalSpy passwordAccepted{&login, &LoginController::passwordAccepted};
    QSignalSpy loggedIn{&login, &LoginController::loggedIn};
    QSignalSpy demonstrationChosen{&login, &LoginController::demonstrationChosen};

    // grpBoxLogin is the login box itself, so checking whether it is enabled checks the entire
    // box. The initialiser below fills the pointers in the order of these fields.
    struct Controls
    {
        QGroupBox* grpBoxLogin;
        QLineEdit* txtUserFirstName;
        QLineEdit* txtUserLastName;
        QPushButton* btnLogin;
    } controls{&box, box.txtUserFirstName(), box.txtUserLastName(), box.btnLogin()};
    // Points into this same object, which must therefore stay where it was built; window() creates
    // it on the heap and passes on only the owning pointer.
    const Controls* ui = &controls;
};

} // namespace

// One database serves all cases, while the accounts in it are loaded anew before each case and
// each data row. A test then builds its own login box with window(), logs in through the real
// controls and checks four things: recorded messages, session, emitted signals and stored rows. Qt
// Test runs the private slots as tests, except for the set-up slots and those ending in _data,
// which supply rows.
class LoginTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    // Hash of "Geheim1", made once. The same text goes into the accounts and into the login row
    // that types the hash itself as a password, so both must use this one string.
    QString m_hash;

    // A new box, session and controller for each call, so no login state carries over. The set-up
    // form can be reached through frmChangePassword only as long as the caller keeps the returned
    // pointer.
    std::unique_ptr<LoginBoxUnderTest> window()
    {
        return std::make_unique<LoginBoxUnderTest>(m_db->params());
    }

    // The recorded logins, oldest first. A count of 0 is how the tests show that a refused login,
    // a demonstration login or a set-up left no entry.
    Rows history()
    {
        return m_db->query(QStringLiteral("SELECT usr_login_id, usr_data_id, ip_adress, active "
                                          "FROM usr_login_history ORDER BY usr_login_id"));
    }

    Rows account(int id)
    {
        return m_db->query(QStringLiteral("SELECT * FROM usr_data WHERE usr_data_id = ?"), {id});
    }

private slots:
    void initTestCase()
    {
        // The tests open and destroy windows one after another; by default Qt asks the application
        // to quit when the last one closes.
        QApplication::setQuitOnLastWindowClosed(false);
        m_db = std::make_unique<TestDatabase>(QStringLiteral("login"));
        m_hash = hashPassword(QStringLiteral("Geheim1"));
    }

    // Qt Test calls this before every test and every data row. It is needed because logins change
    // the data: they add history rows, replace clear passwords by hashes and, through the set-up,
    // rename accounts.
    void init() { loadAccounts(*m_db, m_hash); }

    // account decides how login() reads a row. With 0 the login must be refused, and message and
    // focus say how; with another value it must complete, and firstName and demo are compared with
    // the session while message and focus stay empty.
    void login_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // info box of a refused login
        QTest::addColumn<QString>("focus");   // where the focus goes after it
        QTest::addColumn<int>("account");     // usr_data_id of a login that completes
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<bool>("demo");

        const QString noUser = QStringLiteral("Sie müssen Ihren Benutzernamen eingeben!");
        const QString noPassword = QStringLiteral("Sie müssen Ihren Nachnamen eingeben!");
        const QString unknown = QStringLiteral("Benutzer ist unbekannt!");
        const QString wrong = QStringLiteral("Das Passwort ist nicht korrekt!");
        const QString user = QStringLiteral("txtUserFirstName");
        // These are object names, compared with that of the focused widget. An unknown or missing
        // user name leads back to the name field, a wrong or missing password to the password
        // field.
        const QString pass = QStringLiteral("txtUserLastName");

        // With both fields empty only the user name is reported, so that check comes first.
        QTest::newRow("both empty") << ""
                                    << "" << noUser << user << 0 << "" << false;
        // Blanks and tabs alone count as no name. The row with a leading blank below shows the
        // other side: " lena" is not trimmed into "lena" but looked up as typed, and is unknown.
        QTest::newRow("blank user name") << " \t "
                                         << "Sonne7" << noUser << user << 0 << "" << false;
        QTest::newRow("empty password") << "lena"
                                        << "" << noPassword << pass << 0 << "" << false;
        QTest::newRow("blank password") << "lena"
                                        << "  " << noPassword << pass << 0 << "" << false;
        QTest::newRow("unknown user") << "niemand"
                                      << "x" << unknown << user << 0 << "" << false;
        QTest::newRow("name with leading blank") << " lena"
                                                 << "Sonne7" << unknown << user << 0 << "" << false;
        QTest::newRow("name in other case") << "LENA"
                                            << "Sonne7" << unknown << user << 0 << "" << false;
        // The demonstration name gets no special treatment here: like "LENA", it must match in
        // case.
        QTest::newRow("demo name in other case") << "demo"
                                                 << "Kuvo" << unknown << user << 0 << "" << false;
        QTest::newRow("wrong password") << "lena"
                                        << "Sonne8" << wrong << pass << 0 << "" << false;
        QTest::newRow("password in other case") << "lena"
                                                << "sonne7" << wrong << pass << 0 << "" << false;
        // The password is compared with its blanks, so "Sonne7 " is wrong although "Sonne7" logs
        // in.
        QTest::newRow("password with trailing blank")
            << "lena"
            << "Sonne7 " << wrong << pass << 0 << "" << false;
        QTest::newRow("null password never matches") << "leer"
                                                     << "x" << wrong << pass << 0 << "" << false;
        QTest::newRow("hashed password, wrong") << "hash"
                                                << "Geheim2" << wrong << pass << 0 << "" << false;
        // Types the stored hash text as the password. It would get in if the stored text were
        // simply compared with the input, as would do for a clear password.
        QTest::newRow("the hash text itself is no password")
            << "hash" << m_hash << wrong << pass << 0 << "" << false;
        QTest::newRow("demo name, other password") << "Demo"
                                                   << "kuvo" << wrong << pass << 0 << "" << false;
        QTest::newRow("inactive account logs in") << "alt"
                                                  << "alt1"
                                                  << ""
                                                  << "" << 9 << "Alt" << false;

        QTest::newRow("clear password") << "lena"
                                        << "Sonne7"
                                        << ""
                                        << "" << 2 << "Lena" << false;
        QTest::newRow("hashed password") << "hash"
                                         << "Geheim1"
                                         << ""
                                         << "" << 7 << "Hanna" << false;
        // Two accounts share the name "twin", and the password decides between them: "erste" gives
        // account 4, "zweite" account 5. A lookup that stopped at the first row would refuse the
        // second.
        QTest::newRow("duplicate names, first row's password") << "twin"
                                                               << "erste"
                                                               << ""
                                                               << "" << 4 << "Anna" << false;
        // Name fields and id come from the row whose password matched.
        QTest::newRow("duplicate names, second row's password") << "twin"
                                                                << "zweite"
                                                                << ""
                                                                << "" << 5 << "Berta" << false;
        // Name and password are full of characters with a meaning in SQL. The login completes only
        // if they reach the database as plain data.
        QTest::newRow("quotes, semicolon, backslash") << "o'Brien; --\\"
                                                      << "x'\"; DROP TABLE usr_data; --"
                                                      << ""
                                                      << "" << 8 << "Olaf" << false;
        // No button is pressed here: the typed pair alone makes this a demonstration login.
        QTest::newRow("demonstration pair typed by hand") << "Demo"
                                                          << "Kuvo"
                                                          << ""
                                                          << "" << 1 << "Demo" << true;
    }

    void login()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(int, account);
        QFETCH(QString, firstName);
        QFETCH(bool, demo);

        // Created before the window, so it is already recording when the first message comes and
        // outlives everything that might show one.
        RecordingMessages messages;
        auto w = window();
        const auto* ui = w->ui;
        w->logIn(user, password);
        const Session& s = w->session();

        // A refusal must show exactly one message and leave no trace: no session, no signal, no
        // history row, and the box still enabled for another try.
        if (account == 0) {
            QCOMPARE(messages.texts(), QStringList{message});
            QCOMPARE(messages.shown.first().kind, MessageKind::Information);
            // Checked separately so that a missing focus fails the test here, before the next line
            // dereferences the pointer.
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
            QVERIFY(!s.boolLoginSuccess);
            QVERIFY(ui->grpBoxLogin->isEnabled());
            QCOMPARE(w->passwordAccepted.size(), 0);
            QCOMPARE(w->loggedIn.size(), 0);
            QCOMPARE(history().count(), 0);
            return;
        }

        QCOMPARE(messages.texts(), QStringList());
        QVERIFY(s.boolLoginSuccess);
        QCOMPARE(s.usr_data_id, account);
        QCOMPARE(s.strCurrentUser, firstName);
        QCOMPARE(s.DemoUser, demo);
        QVERIFY(ui->grpBoxLogin->isVisible());
        // After a login the box stays on screen but takes no further input.
        QVERIFY(!ui->grpBoxLogin->isEnabled());
        // The other boxes learn of the login, and whether it is the demonstration's.
        QCOMPARE(w->passwordAccepted.size(), 1);
        QCOMPARE(LoginBoxUnderTest::demoOf(w->passwordAccepted), demo);
        QCOMPARE(w->loggedIn.size(), 1);
        QCOMPARE(LoginBoxUnderTest::demoOf(w->loggedIn), demo);
        const Rows rows = history();
        // A demonstration login is not recorded, so the session keeps 0 as its login id. Any other
        // login adds one row, and the session holds that row's id.
        if (demo) {
            QCOMPARE(rows.count(), 0);
            QCOMPARE(s.usr_login_id, 0);
        } else {
            QCOMPARE(rows.count(), 1);
            QCOMPARE(rows.integer(QStringLiteral("usr_data_id")), account);
            QCOMPARE(rows.integer(QStringLiteral("usr_login_id")), s.usr_login_id);
            QVERIFY(rows.boolean(QStringLiteral("active")));
            // No verification endpoint is configured here.
            QCOMPARE(rows.text(QStringLiteral("ip_adress")), QStringLiteral("0.0.0.0"));
        }
    }

    // press says whether the demonstration button is used first, and user and password are what is
    // typed after it. The rows separate the two things that could make a login a demonstration:
    // the button and the pair in the fields.
    void demoButton_data()
    {
        QTest::addColumn<QString>("demoUser"); // settings DemoUser / DemoPass
        QTest::addColumn<QString>("demoPass");
        QTest::addColumn<bool>("press");
        QTest::addColumn<QString>("user"); // typed afterwards; null: keep the fields
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("account");
        QTest::addColumn<bool>("demo");

        QTest::newRow("default pair") << "Demo"
                                      << "Kuvo" << true << QString() << QString() << 1 << true;
        // Account 11 is added by the test itself, so the configured pair has an account to log in
        // to.
        QTest::newRow("configured pair") << "Probe"
                                         << "Zeit9" << true << QString() << QString() << 11 << true;
        // With "Probe" and "Zeit9" configured, "Demo" and "Kuvo" still log in to account 1, but as
        // an ordinary user with a history row. The flag follows the settings, not a fixed name.
        QTest::newRow("configured pair, old pair typed") << "Probe"
                                                         << "Zeit9" << false << "Demo"
                                                         << "Kuvo" << 1 << false;
        // The button was pressed, yet the login is lena's and not a demonstration: what counts is
        // the content of the fields at the moment of login.
        QTest::newRow("button, then another account") << "Demo"
                                                      << "Kuvo" << true << "lena"
                                                      << "Sonne7" << 2 << false;
    }

    void demoButton()
    {
        QFETCH(QString, demoUser);
        QFETCH(QString, demoPass);
        QFETCH(bool, press);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, account);
        QFETCH(bool, demo);
        m_db->run(QStringLiteral("INSERT INTO usr_data (usr_data_id, usr_username, usr_password) "
                                 "VALUES (11, 'Probe', 'Zeit9')"));

        RecordingMessages messages;
        auto w = window();
        const auto* ui = w->ui;
        // Set after the controller was built. The configured rows pass only if it reads the pair
        // when it is needed and not once at construction.
        w->ctx.settings.DemoUser = demoUser;
        w->ctx.settings.DemoPass = demoPass;
        if (press) {
            w->login.ABtnDemoClick(); // the main window's demonstration button
            QCOMPARE(ui->txtUserFirstName->text(), demoUser);
            QCOMPARE(ui->txtUserLastName->text(), demoPass);
            QCOMPARE(w->demonstrationChosen.size(), 1);
            QVERIFY(!w->session().boolLoginSuccess); // the button does not log in
        }
        // Tests for null, not for empty: a default QString in the data row means the fields keep
        // what the button or nobody put there.
        if (!user.isNull()) {
            ui->txtUserFirstName->setText(user);
            ui->txtUserLastName->setText(password);
        }
        // Clicks the button directly, since logIn() would overwrite the fields that the
        // demonstration button has just filled.
        QTest::mouseClick(ui->btnLogin, Qt::LeftButton);

        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(w->session().usr_data_id, account);
        QCOMPARE(w->session().DemoUser, demo);
        QCOMPARE(w->loggedIn.size(), 1);
        QCOMPARE(LoginBoxUnderTest::demoOf(w->loggedIn), demo);
        QCOMPARE(w->demonstrationChosen.size(), press ? 1 : 0);
        QCOMPARE(history().count(), demo ? 0 : 1);
    }

    // Return does something different in each place: in the name field the focus stays, in the
    // password field it moves to the button without logging in, and on the button it logs in. A
    // full login from the password field therefore takes two presses.
    void enterInPasswordMovesToLogin()
    {
        RecordingMessages messages;
        auto w = window();
        const auto* ui = w->ui;
        ui->txtUserFirstName->setFocus();
        QTest::keyClicks(ui->txtUserFirstName, QStringLiteral("lena"));
        QTest::keyClick(ui->txtUserFirstName, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), ui->txtUserFirstName);

        ui->txtUserLastName->setFocus();
        QTest::keyClicks(ui->txtUserLastName, QStringLiteral("Sonne7"));
        QTest::keyClick(ui->txtUserLastName, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), ui->btnLogin);
        // The key press must neither alter the password nor, as the next check shows, start the
        // login already.
        QCOMPARE(ui->txtUserLastName->text(), QStringLiteral("Sonne7"));
        QVERIFY(!w->session().boolLoginSuccess);

        QTest::keyClick(ui->btnLogin, Qt::Key_Return);
        QVERIFY(w->session().boolLoginSuccess);
        QCOMPARE(w->loggedIn.size(), 1);
        QCOMPARE(messages.texts(), QStringList());
    }

    // Follows account 3 through its first login: the provisional data opens the form, saving it
    // stores the new data without logging in, and only a second login with the new data completes.
    void setUpThenLogInWithNewData()
    {
        RecordingMessages messages;
        auto w = window();
        const auto* ui = w->ui;
        answerSetUp(QStringLiteral("maxi"), QStringLiteral("Wolke9"), true);
        // Times the whole logIn() call, which includes the form and its pause after saving. The
        // limit of 1800 ms lies a little under two seconds to leave room for timer inaccuracy.
        QElapsedTimer shown;
        shown.start();
        w->logIn(QStringLiteral("neu01"), QStringLiteral("start1"));
        QVERIFY2(shown.elapsed() >= 1800, "the saved indication stays about two seconds");

        QCOMPARE(messages.texts(), QStringList{LogInNow});
        QCOMPARE(messages.shown.first().kind, MessageKind::Plain);
        QVERIFY(!frmChangePassword->isVisible());
        QVERIFY(ui->txtUserFirstName->text().isEmpty());
        QVERIFY(ui->txtUserLastName->text().isEmpty());
        // The window gets the focus back only when it is activated again.
        QCOMPARE(w->box.focusWidget(), ui->txtUserFirstName);
        QVERIFY(ui->grpBoxLogin->isEnabled());
        // The provisional data was correct, but a login that ends in the set-up is not announced
        // and, as the next line checks, not recorded.
        QCOMPARE(w->loggedIn.size(), 0);
        QCOMPARE(history().count(), 0);

        // Read by id, because the user name is one of the things the set-up has changed.
        const Rows row = account(3);
        QCOMPARE(row.text(QStringLiteral("usr_username")), QStringLiteral("maxi"));
        const QString stored = row.text(QStringLiteral("usr_password"));
        QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
        QVERIFY(passwordMatches(stored, QStringLiteral("Wolke9")));
        // While this flag is set, a correct password leads to the form instead of a login; saving
        // has to clear it or the user would never get past the set-up.
        QVERIFY(!row.boolean(QStringLiteral("change_pw")));
        QVERIFY(row.boolean(QStringLiteral("active")));
        // The stored time must be within a minute of now. qAbs accepts a difference in either
        // direction, so a small offset between the clocks of test and database does no harm.
        QVERIFY(
            qAbs(row.dateTime(QStringLiteral("last_change")).secsTo(QDateTime::currentDateTime())) <
            60);

        messages.clear();
        // The provisional name was replaced, not kept beside the new one, so it is now unknown.
        w->logIn(QStringLiteral("neu01"), QStringLiteral("start1"));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Benutzer ist unbekannt!")});
        messages.clear();
        w->logIn(QStringLiteral("maxi"), QStringLiteral("Wolke9"));
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(w->session().usr_data_id, 3);
        QCOMPARE(w->loggedIn.size(), 1);
        QCOMPARE(history().count(), 1);
    }

    // Pupil B, still awaiting set-up, tries to take a classmate's provisional name,
    // then to log in under it with B's own new password.
    void setUpCannotTakeAClassmatesAccount()
    {
        // Casting the whole row to text catches a change in any column with a single comparison,
        // including columns this test doesn't name.
        const QString before = m_db->query(QStringLiteral("SELECT t::text AS r FROM usr_data t "
                                                          "WHERE usr_data_id = 3"))
                                   .text(QStringLiteral("r"));
        RecordingMessages messages;
        auto w = window();
        bool refusedInForm = false;
        // Capturing by reference works because the form is answered inside the logIn() call below,
        // while the locals still exist.
        whenVisible(frmChangePassword, [&] {
            QTest::keyClicks(formField("txtNick"), QStringLiteral("neu01"));
            QTest::keyClicks(formField("txtPassword"), QStringLiteral("Eigenes1"));
            QTest::mouseClick(formButton("BBtnGespeichert"), Qt::LeftButton);
            // Refused: the form is still open; the pupil gives up.
            refusedInForm = frmChangePassword->isVisible();
            // Closes the form so that logIn() can return; after the refusal it would otherwise
            // stay open and the test would hang.
            frmChangePassword->reject();
        });
        w->logIn(QStringLiteral("wartend"), QStringLiteral("w1"));
        QVERIFY(refusedInForm);
        // The order matters: the refusal comes while the form is open, the request to log in after
        // it has closed.
        QCOMPARE(
            messages.texts(),
            (QStringList{QStringLiteral("Der Ammeldename ist schon vergeben. Wähle einen anderen."),
                         LogInNow}));

        messages.clear();
        // Had B's password been stored under the classmate's name, this login would succeed. The
        // answer is "wrong password" and not "unknown user", since the classmate's account still
        // exists with its own.
        w->logIn(QStringLiteral("neu01"), QStringLiteral("Eigenes1"));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Das Passwort ist nicht korrekt!")});
        QCOMPARE(m_db->query(QStringLiteral("SELECT t::text AS r FROM usr_data t "
                                            "WHERE usr_data_id = 3"))
                     .text(QStringLiteral("r")),
                 before);
        QCOMPARE(account(10).text(QStringLiteral("usr_username")), QStringLiteral("wartend"));
    }

    // A password the administration stored in the clear is accepted once and
    // replaced by its hash in the same login.
    void clearPasswordIsHashedAtLogin()
    {
        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        QCOMPARE(w->loggedIn.size(), 1);
        const QString stored = account(2).text(QStringLiteral("usr_password"));
        QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$")), qPrintable(stored));
        QVERIFY(passwordMatches(stored, QStringLiteral("Sonne7")));
        // Once the hash is stored, its text must not work as a password.
        QVERIFY(!passwordMatches(stored, stored));
    }

    void setUpCancelledKeepsAccountAwaiting()
    {
        RecordingMessages messages;
        auto w = window();
        // The form is filled in completely and then cancelled, so the checks below show that typed
        // data alone changes nothing in the account.
        answerSetUp(QStringLiteral("maxi"), QStringLiteral("Wolke9"), false);
        w->logIn(QStringLiteral("neu01"), QStringLiteral("start1"));
        QCOMPARE(messages.texts(), QStringList{LogInNow});
        QCOMPARE(account(3).text(QStringLiteral("usr_username")), QStringLiteral("neu01"));
        // The flag is still set, which is why the second login in this test opens the form again.
        QVERIFY(account(3).boolean(QStringLiteral("change_pw")));

        // The next login leads to the form again, which still holds what was typed.
        QString nickWhenShown;
        answerSetUp(QStringLiteral("maxi"), QStringLiteral("Wolke9"), false, &nickWhenShown);
        w->logIn(QStringLiteral("neu01"), QStringLiteral("start1"));
        QCOMPARE(nickWhenShown, QStringLiteral("maxi"));
        // The messages were not cleared in between, so the list holds one request from each of the
        // two cancelled set-ups.
        QCOMPARE(messages.texts(), (QStringList{LogInNow, LogInNow}));
        QCOMPARE(history().count(), 0);
    }

    // The provisional name alone must not open the form: the password is checked first, and
    // "start2" is wrong where "start1" would be right.
    void setUpNeedsThePassword()
    {
        RecordingMessages messages;
        auto w = window();
        bool formShown = false;
        // Expected not to run. Should the form open after all, it is noted and closed, so the test
        // fails at the check instead of waiting in an open form.
        whenVisible(frmChangePassword, [&formShown] {
            formShown = true;
            frmChangePassword->reject();
        });
        w->logIn(QStringLiteral("neu01"), QStringLiteral("start2"));
        // Runs the event loop for a moment, so that a form opening late would still be noticed
        // before the check.
        QTest::qWait(50);
        QVERIFY(!formShown);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Das Passwort ist nicht korrekt!")});
    }

    void lostDatabaseKeepsLoginUsable()
    {
        RecordingMessages messages;
        auto w = window();
        const auto* ui = w->ui;
        ConnectionParams broken = m_db->params();
        broken.port = closedPort();
        w->ctx.ZConn.setParams(broken);
        // New parameters alone might leave an open connection in use; closing it forces the login
        // to connect again, this time to a port where nobody listens.
        w->ctx.ZConn.close();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().kind, MessageKind::Error);
        // The error text may contain neither the database password nor the one the user typed.
        QVERIFY(!messages.shown.first().text.contains(m_db->params().password));
        QVERIFY(!messages.shown.first().text.contains(QStringLiteral("Sonne7")));
        QVERIFY(ui->grpBoxLogin->isEnabled());
        QCOMPARE(w->loggedIn.size(), 0);
        QVERIFY(!w->session().boolLoginSuccess);

        messages.clear();
        w->ctx.ZConn.setParams(m_db->params());
        // Clicks without filling in the fields again: the login completes only if the failed
        // attempt left name and password in place and the connection is made anew with the
        // restored parameters.
        QTest::mouseClick(ui->btnLogin, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(w->loggedIn.size(), 1);
    }
};

// Supplies main() with an application object and runs the slots. The include after it brings in
// the moc output, needed here because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(LoginTest)
#include "test_login.moc"
