// lingotak-admin konto and klasse zeigen/versetzen: a password reset card that works
// in the real login box and leads to the set-up form, deactivation that locks the
// login, names that fit several accounts or none (nothing changes), and a class that
// moves to the next school year; a pupil's data on request, a single pupil moved,
// renamed and deleted with all their rows, and the retention of classes long gone.
#include "AdminFixture.h"
#include "accounts/LoginBox.h"
#include "accounts/LoginController.h"
#include "accounts/TfrmChangePassword.h"
#include "core/AppSettings.h"
#include "core/Session.h"
#include "passwords/Passwords.h"
#include "store/Database.h"
#include "support/RecordingMessages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Accounts of the fixture (passwords stored as hashes of the text in brackets):
//  1 anna.berg   Anna Berg  7b  set up (Sonne1)      2 anna.berg2 Anna Berg 8a (Mond2)
//  3 tom.kurz    Tom Kurz   7b  set up (Stern3), one login 2024-05-06 07:45
//  4 lea.ott     Lea Ott    7b  awaiting set-up (k7mx-p3tz)
const char* Accounts = R"(
INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, usr_lastname,
                      active, change_pw, usr_class)
VALUES (1, 'anna.berg', :h1, 'Anna', 'Berg', true, false, '7b'),
       (2, 'anna.berg2', :h2, 'Anna', 'Berg', true, false, '8a'),
       (3, 'tom.kurz', :h3, 'Tom', 'Kurz', true, false, '7b'),
       (4, 'lea.ott', :h4, 'Lea', 'Ott', true, true, '7b');
INSERT INTO usr_login_history (usr_data_id, login_time, login_date)
VALUES (3, '2024-05-06 07:45', '2024-05-06');
)";

// The real login box with its controller and set-up form on the pupils' login.
struct Login
{
    // The members are built before this body runs, so the connection gets its parameters after the
    // controller and form were given it, but before any login is typed. The global pointer is set
    // to this form so that the login can reach it.
    explicit Login(const ConnectionParams& db)
    {
        conn.setParams(db);
        frmChangePassword = &setUpForm;
        box.show();
        QApplication::setActiveWindow(&box);
    }
    // The form dies with this struct, so the global pointer must not outlive it.
    ~Login() { frmChangePassword = nullptr; }

    // Despite their names, the two fields take the user name and the password here. The click is
    // delivered synchronously, so callers check messages and signals as soon as this returns.
    void logIn(const QString& user, const QString& password)
    {
        box.txtUserFirstName()->setText(user);
        box.txtUserLastName()->setText(password);
        QTest::mouseClick(box.btnLogin(), Qt::LeftButton);
    }

    // Answers the set-up form once it shows with a new name and password.
    void whenSetUpShows(const QString& name, const QString& password)
    {
        // Polls from a timer because the form is opened inside the click of logIn(), which returns
        // only afterwards. It must therefore be armed before that call.
        auto* poll = new QTimer;
        QPointer<QWidget> form(&setUpForm);
        // The lambda copies the QPointer, which turns null if the form is destroyed, so a late
        // tick does not touch a dead widget.
        QObject::connect(poll, &QTimer::timeout, [=, this] {
            if (!form || !form->isVisible())
                return;
            // Stopped before anything is typed: events handled during the clicks could otherwise
            // fire the timer again and fill in the form twice.
            poll->stop();
            poll->deleteLater();
            setUpShown = true;
            auto* nick = form->findChild<QLineEdit*>(QStringLiteral("txtNick"));
            // keyClicks() adds to the text already there, so a name filled in beforehand has to go
            // first.
            nick->clear();
            QTest::keyClicks(nick, name);
            QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("txtPassword")), password);
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BBtnGespeichert")),
                              Qt::LeftButton);
        });
        poll->start(20);
    }

    // The order of these members matters. The controller and the form are handed the ones above
    // them, so those must be built earlier and destroyed later. The form also comes after the box
    // passed to it, and the spy after the controller it listens to.
    Database conn;
    Session session;
    AppSettings settings;
    QString localData;
    LoginBox box;
    LoginController controller{box, conn, session, settings, localData};
    TfrmChangePassword setUpForm{conn, session, &box};
    QSignalSpy loggedIn{&controller, &LoginController::loggedIn};
    bool setUpShown = false;
};

// Returns the first group of the first match, or an empty string if nothing matches, so a changed
// output format shows up as a failed comparison in the caller.
QString captured(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern).match(text).captured(1);
}

} // namespace

// Each test starts from the same four accounts, runs the command line through the fixture, and
// then checks the tables, the printed text or a real login. Tests may change any row, because
// init() empties and refills the database before the next one.
class AdminAccountsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AdminFixture> m_fx;
    // Hashes of the four passwords in the order of the account ids: index 0 belongs to :h1 and
    // account 1.
    QStringList m_hashes;

    Rows account(int id)
    {
        return m_fx->db().query(QStringLiteral("SELECT * FROM usr_data WHERE usr_data_id = ?"),
                                {id});
    }

    // Every account's row as text, to show that a refused call changed none.
    QString allAccounts()
    {
        // concat_ws skips NULLs, so an account without a stored password still gives a line, where
        // || would turn it into NULL. The ORDER BY makes two calls comparable, as the row order is
        // otherwise not fixed.
        Rows rows = m_fx->db().query(QStringLiteral(
            "SELECT string_agg(concat_ws('|', usr_data_id, usr_username, usr_password, "
            "usr_password_parked, active, change_pw, usr_class), E'\\n' ORDER BY usr_data_id) "
            "AS t FROM usr_data"));
        return rows.text(QStringLiteral("t"));
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<AdminFixture>(QStringLiteral("adminaccounts"));
        // Hashed once for the whole class, since a password hash is slow by design and init()
        // needs all four before each test. The order must match :h1 to :h4.
        for (const char* pw : {"Sonne1", "Mond2", "Stern3", "k7mx-p3tz"})
            m_hashes << hashPassword(QString::fromLatin1(pw));
    }

    void init()
    {
        m_fx->db().clear();
        QString sql = QString::fromUtf8(Accounts);
        // Replaces :h1 to :h4 by the quoted hashes, so i = 2 puts the hash of Stern3 into the row
        // of account 3.
        for (int i = 0; i < 4; ++i)
            sql.replace(QStringLiteral(":h%1").arg(i + 1), u'\'' + m_hashes.at(i) + u'\'');
        m_fx->db().run(sql);
        // Rows inserted with explicit ids do not advance the sequence. Set to 10, it hands out 11
        // next, which cannot collide with accounts 1 to 4.
        m_fx->db().run(
            QStringLiteral("SELECT setval(pg_get_serial_sequence('usr_data', 'usr_data_id'), 10)"));
    }

    // The card of a reset logs in once, leads to the set-up form, and the pupil then
    // logs in with the name and password chosen there; the old password is gone.
    void passwordResetCardLogsInAndLeadsToSetUp()
    {
        const QString folder = m_fx->path(QStringLiteral("karten"));
        QDir().mkpath(folder);
        const AdminRun run =
            m_fx->run({QStringLiteral("konto"), QStringLiteral("passwort"),
                       QStringLiteral("Tom Kurz"), QStringLiteral("--ordner"), folder});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The name and password are read from the printed text, as a teacher would, and are used
        // further down for the actual login.
        const QString user = captured(run.out, QStringLiteral("Anmeldename: (\\S+)"));
        const QString password = captured(run.out, QStringLiteral("Passwort: +(\\S+)"));
        QCOMPARE(user, QStringLiteral("tom.kurz"));
        // Two groups of four from an alphabet without i, l, o, 0 and 1, which are easily confused
        // on paper. For example, k7mx-p3tz fits.
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-hjkmnp-z2-9]{4}-[a-hjkmnp-z2-9]{4}$"))
                     .match(password)
                     .hasMatch(),
                 qPrintable(run.out));
        const QFileInfo card(QDir(folder).filePath(QStringLiteral("tom_kurz-Zugangskarte.html")));
        QVERIFY2(card.exists(), qPrintable(run.out));
        // The card holds a password in plain text, so neither the group nor others may read it.
        QCOMPARE(card.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QFile html(card.filePath());
        QVERIFY(html.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(html.readAll()).contains(password));

        const Rows row = account(3);
        // change_pw is what sends the next login to the set-up form. The table gets only a hash of
        // the new password, while the card carries the text.
        QVERIFY(row.boolean(QStringLiteral("change_pw")));
        QVERIFY(row.text(QStringLiteral("usr_password")).startsWith(QStringLiteral("$argon2id$")));

        // Set up before the first login, so that it has recorded the message of the refused
        // attempt.
        RecordingMessages messages;
        // Connects with the database's own params(), not with the admin tool's login that the
        // fixture writes into config.xml.
        Login login(m_fx->db().params());
        // The old password must fail before the card is ever used: the reset itself replaces it,
        // not the set-up that follows.
        login.logIn(QStringLiteral("tom.kurz"), QStringLiteral("Stern3"));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Das Passwort ist nicht korrekt!")});
        messages.clear();
        // Armed first, because the next logIn() returns only once the form has been answered.
        login.whenSetUpShows(QStringLiteral("tomk"), QStringLiteral("Regen44"));
        login.logIn(user, password);
        QVERIFY(login.setUpShown);
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Melde Dich jetzt mit Deinen Zugangsdaten an")});
        // Finishing the set-up does not count as a login. The pupil is asked to log in again with
        // the chosen name, and only that raises the signal.
        QCOMPARE(login.loggedIn.size(), 0);
        messages.clear();
        login.logIn(QStringLiteral("tomk"), QStringLiteral("Regen44"));
        QCOMPARE(messages.texts(), QStringList());
        // Still account 3, so the set-up renamed the existing account instead of adding one. The
        // spy has counted since the box was built, so 1 also covers the earlier attempts.
        QCOMPARE(login.session.usr_data_id, 3);
        QCOMPARE(login.loggedIn.size(), 1);
    }

    // Deactivated, the account cannot log in and its password is nowhere the pupils'
    // login can read it; activated, the old password works again.
    void deactivationLocksTheLogin()
    {
        // One call takes several accounts, each in its own form: here a user name and a number
        // with #.
        const AdminRun off = m_fx->run({QStringLiteral("konto"), QStringLiteral("deaktivieren"),
                                        QStringLiteral("tom.kurz"), QStringLiteral("#4")});
        QVERIFY2(off.exitCode == 0, qPrintable(off.err));
        QVERIFY2(off.out.contains(QStringLiteral("Tom Kurz (7b, tom.kurz, #3): deaktiviert")),
                 qPrintable(off.out));
        QVERIFY(!account(3).boolean(QStringLiteral("active")));
        // The hash is taken out of usr_password altogether. While the account is inactive there is
        // nothing to compare with, and the login gives the same message as for a wrong password.
        QVERIFY(account(3).value(QStringLiteral("usr_password")).isNull());
        QVERIFY(!account(4).boolean(QStringLiteral("active")));
        {
            // The block destroys this login box and its message recorder before the second pair
            // below is built. Otherwise the destructor of one Login would clear the global form
            // pointer while the other still needs it.
            RecordingMessages messages;
            Login login(m_fx->db().params());
            login.logIn(QStringLiteral("tom.kurz"), QStringLiteral("Stern3"));
            QCOMPARE(messages.texts(),
                     QStringList{QStringLiteral("Das Passwort ist nicht korrekt!")});
            QCOMPARE(login.loggedIn.size(), 0);
        }
        const AdminRun shown =
            m_fx->run({QStringLiteral("klasse"), QStringLiteral("zeigen"), QStringLiteral("7b")});
        // The last login comes from the one history row of the fixture, shown in German date
        // order. The " +" parts accept any padding between the columns.
        QVERIFY2(
            shown.out.contains(QRegularExpression(QStringLiteral("#3 +Tom Kurz +tom.kurz +"
                                                                 "deaktiviert +06.05.2024 07:45"))),
            qPrintable(shown.out));
        // A reset of a deactivated account is refused.
        const AdminRun reset =
            m_fx->run({QStringLiteral("konto"), QStringLiteral("passwort"), QStringLiteral("#3")});
        QCOMPARE(reset.exitCode, 1);
        QVERIFY2(reset.err.contains(QStringLiteral("ist deaktiviert")), qPrintable(reset.err));

        // A third way to name an account: last name, comma, first name.
        const AdminRun on = m_fx->run({QStringLiteral("konto"), QStringLiteral("aktivieren"),
                                       QStringLiteral("Kurz, Tom"), QStringLiteral("#4")});
        QVERIFY2(on.exitCode == 0, qPrintable(on.err));
        QVERIFY(account(3).boolean(QStringLiteral("active")));
        // Activation empties the parking column again, and the login below shows that the old hash
        // is back in use.
        QVERIFY(account(3).value(QStringLiteral("usr_password_parked")).isNull());
        // Account 4 was still awaiting its set-up when it was deactivated, and that state has to
        // survive both steps.
        QVERIFY(account(4).boolean(QStringLiteral("change_pw")));
        RecordingMessages messages;
        Login login(m_fx->db().params());
        login.logIn(QStringLiteral("tom.kurz"), QStringLiteral("Stern3"));
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(login.loggedIn.size(), 1);
    }

    // A name that fits several accounts or none changes nothing at all, names the
    // candidates and the fix; the class or the number makes it unique.
    void unclearNamesChangeNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("messages");
        // tom.kurz is clear and comes first, yet must stay active: all names have to be resolved
        // before the first change is made. The lower-case "anna berg" fits accounts 1 and 2.
        QTest::newRow("two Anna Berg")
            << QStringList{"konto", "deaktivieren", "tom.kurz", "anna berg"} << 1
            << QStringList{"„anna berg“ ist nicht eindeutig, es passen 2 Konten",
                           "Anna Berg (7b, anna.berg, #1); Anna Berg (8a, anna.berg2, #2)",
                           "Es wurde nichts gespeichert."};
        QTest::newRow("password of an unclear name")
            << QStringList{"konto", "passwort", "Anna Berg"} << 1
            << QStringList{"nicht eindeutig", "Es wurde nichts gespeichert."};
        // The message points to "klasse zeigen", the command that lists the accounts of a class.
        QTest::newRow("one unknown name among known ones")
            << QStringList{"konto", "deaktivieren", "tom.kurz", "Niemand Da"} << 1
            << QStringList{"„Niemand Da“: Kein Konto hat diesen Anmeldenamen oder Namen",
                           "klasse zeigen"};
        QTest::newRow("unknown number")
            << QStringList{"konto", "aktivieren", "#99"} << 1 << QStringList{"„#99“: Kein Konto"};
        // The only row that succeeds. With --klasse 8a just account 2 is left of the two called
        // Anna Berg.
        QTest::newRow("the class makes it unique")
            << QStringList{"konto", "deaktivieren", "Anna Berg", "--klasse", "8a"} << 0
            << QStringList{"Anna Berg (8a, anna.berg2, #2): deaktiviert"};
    }

    void unclearNamesChangeNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, messages);
        const QString before = allAccounts();
        const AdminRun run = m_fx->run(args);
        QCOMPARE(run.exitCode, exitCode);
        // Both streams are searched together, so a row need not say whether its text is a result
        // or an error.
        for (const QString& m : messages)
            QVERIFY2((run.out + run.err).contains(m), qPrintable(run.out + run.err));
        // The successful row must alter the snapshot, which also proves that the snapshot can show
        // a change at all.
        if (exitCode != 0)
            QCOMPARE(allAccounts(), before);
        else
            QVERIFY(allAccounts() != before);
    }

    // A new school year: the class moves whole; a new name that another class has
    // and an unknown class are refused and change nothing.
    void classMovesToTheNextYear()
    {
        const QString before = allAccounts();
        // Class 8a already holds account 2, hence the "1 Konten" in the refusal. Merging the two
        // classes could not be undone by moving 8a back.
        const AdminRun taken = m_fx->run({QStringLiteral("klasse"), QStringLiteral("versetzen"),
                                          QStringLiteral("7b"), QStringLiteral("8a")});
        QCOMPARE(taken.exitCode, 1);
        QVERIFY2(taken.err.contains(QStringLiteral("In der Klasse „8a“ gibt es schon 1 Konten")),
                 qPrintable(taken.err));
        // No account is in 7c, so the message lists the classes that exist, which are still 7b and
        // 8a after the first refusal.
        const AdminRun unknown = m_fx->run({QStringLiteral("klasse"), QStringLiteral("versetzen"),
                                            QStringLiteral("7c"), QStringLiteral("8c")});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.err.contains(QStringLiteral("Vorhandene Klassen: 7b, 8a.")),
                 qPrintable(unknown.err));
        QCOMPARE(allAccounts(), before);

        // 8b is unused, so accounts 1, 3 and 4 move and account 2 stays in 8a.
        const AdminRun moved = m_fx->run({QStringLiteral("klasse"), QStringLiteral("versetzen"),
                                          QStringLiteral("7b"), QStringLiteral("8b")});
        QVERIFY2(moved.exitCode == 0, qPrintable(moved.err));
        QVERIFY2(moved.out.startsWith(QStringLiteral("3 Konten von Klasse 7b nach Klasse 8b")),
                 qPrintable(moved.out));
        const AdminRun shown =
            m_fx->run({QStringLiteral("klasse"), QStringLiteral("zeigen"), QStringLiteral("8b")});
        QVERIFY2(shown.exitCode == 0, qPrintable(shown.err));
        QVERIFY(shown.out.startsWith(QStringLiteral("Klasse 8b: 3 Konten")));
        // "nie" because the fixture has a login only for account 3; "wartet auf Einrichtung"
        // follows from change_pw being true for account 4.
        QVERIFY2(shown.out.contains(QRegularExpression(
                     QStringLiteral("#4 +Lea Ott +lea.ott +wartet auf Einrichtung +nie"))),
                 qPrintable(shown.out));
        // A class exists only through its accounts, so the old name is unknown as soon as the last
        // one has moved.
        const AdminRun gone =
            m_fx->run({QStringLiteral("klasse"), QStringLiteral("zeigen"), QStringLiteral("7b")});
        QCOMPARE(gone.exitCode, 1);
        QVERIFY2(gone.err.contains(QStringLiteral("Die Klasse „7b“ hat keine Konten")),
                 qPrintable(gone.err));
    }

    // A pupil's data on request: the page holds every row of theirs and is for its owner
    // only; deleting asks for --ja, then leaves no row of theirs and every row of the
    // others.
    void pupilDataOnRequestAndDeletion()
    {
        // Gives accounts 3 and 4 similar rows with different answers, "hauze" and "hous", so that
        // a row of the wrong pupil on the page would be noticed. The error report belongs to
        // account 3 alone.
        m_fx->db().run(QStringLiteral(
            "INSERT INTO lesson_to_code (lesson_to_code_id, code) VALUES (5, 'QW3RT');"
            "INSERT INTO word_exercise (word_exercise_id, lesson, word_german, word_english) "
            "VALUES (50, 5, 'Haus', 'house');"
            "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, "
            "date_in) VALUES (1, 3, 5, '2024-05-06'), (2, 4, 5, '2024-05-07');"
            "INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, "
            "exercise_level, type_exercise_id, usr_input) VALUES (1, 3, 50, 2, 5, 'hauze'), "
            "(2, 4, 50, 3, 5, 'hous');"
            "INSERT INTO error_report (error_number, error_description, is_user, user_id) "
            "VALUES (700, 'Ton fehlt', true, 3)"));
        const QString page = m_fx->path(QStringLiteral("tom"));
        const AdminRun exported =
            m_fx->run({QStringLiteral("konto"), QStringLiteral("auskunft"),
                       QStringLiteral("tom.kurz"), QStringLiteral("--datei"), page});
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
        // The path was given without an ending; the command adds .html itself.
        QFile file(page + QStringLiteral(".html"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        const QString html = QString::fromUtf8(file.readAll());
        // One value from each source: the account, its login, the code of the lesson, the wrong
        // answer and the error report. Lesson 5 has to appear as its code QW3RT.
        for (const QString& stored :
             {QStringLiteral("tom.kurz"), QStringLiteral("2024-05-06 07:45:00"),
              QStringLiteral("QW3RT"), QStringLiteral("hauze"), QStringLiteral("Ton fehlt")})
            QVERIFY2(html.contains(stored), qPrintable(stored));
        // The "<" ends the search at a closing tag. A plain "hous" would also be found in the
        // solution "house", which may well stand on the page.
        QVERIFY(!html.contains(QStringLiteral("hous<")));
        // The password hash is kept off the page, although it is part of the account's row.
        QVERIFY(!html.contains(QStringLiteral("argon2")));

        // Counts what belongs to the other pupils as one text, here "3/1": accounts 1, 2 and 4,
        // and the one answer of account 4.
        const QString others = QStringLiteral(
            "SELECT (SELECT count(*) FROM usr_data WHERE usr_data_id <> 3) || '/' || "
            "(SELECT count(*) FROM usr_running_login WHERE usr_data_id <> 3)");
        const QString before = m_fx->db().query(others).valueAt(0).toString();
        // Adds up the rows of account 3 over five tables. Each holds exactly one, so the sum is 5
        // before the deletion and 0 after it.
        const QString mine =
            QStringLiteral("SELECT (SELECT count(*) FROM usr_data WHERE usr_data_id = 3) + "
                           "(SELECT count(*) FROM usr_login_history WHERE usr_data_id = 3) + "
                           "(SELECT count(*) FROM usr_running_exercise WHERE usr_data_id = 3) + "
                           "(SELECT count(*) FROM usr_running_login WHERE usr_data_id = 3) + "
                           "(SELECT count(*) FROM error_report WHERE user_id = 3)");
        // Without --ja the command succeeds but only announces what would go. The four counts it
        // prints plus the account itself make up the 5 rows that must still be there.
        const AdminRun asked = m_fx->run(
            {QStringLiteral("konto"), QStringLiteral("loeschen"), QStringLiteral("tom.kurz")});
        QVERIFY2(asked.exitCode == 0, qPrintable(asked.err));
        QVERIFY2(asked.out.contains(QStringLiteral("1 Anmeldungen, 1 Übungsversuche, 1 falsche "
                                                   "Antworten, 1 Fehlerprotokoll")),
                 qPrintable(asked.out));
        QCOMPARE(m_fx->db().query(mine).valueAt(0).toInt(), 5);
        const AdminRun deleted = m_fx->run({QStringLiteral("konto"), QStringLiteral("loeschen"),
                                            QStringLiteral("tom.kurz"), QStringLiteral("--ja")});
        QVERIFY2(deleted.exitCode == 0, qPrintable(deleted.err));
        QCOMPARE(m_fx->db().query(mine).valueAt(0).toInt(), 0);
        // Equal to the text from before, so the deletion was limited to account 3.
        QCOMPARE(m_fx->db().query(others).valueAt(0).toString(), before);
    }

    // One pupil moves to another class and gets a corrected name; the user name stays.
    void singlePupilMovesAndIsRenamed()
    {
        AdminRun run =
            m_fx->run({QStringLiteral("konto"), QStringLiteral("versetzen"),
                       QStringLiteral("lea.ott"), QStringLiteral("--nach"), QStringLiteral("8a")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Only the last name is passed, so the first name has to stay as it is. The account is
        // addressed by number this time.
        run =
            m_fx->run({QStringLiteral("konto"), QStringLiteral("umbenennen"), QStringLiteral("#4"),
                       QStringLiteral("--nachname"), QStringLiteral("Ott-Berg")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Reads all four columns at once: the new class and last name next to the first name and
        // user name, which neither command may touch. lea.ott stays although the last name is now
        // Ott-Berg.
        QCOMPARE(m_fx->db()
                     .query(QStringLiteral("SELECT concat_ws('|', usr_username, usr_firstname, "
                                           "usr_lastname, usr_class) FROM usr_data WHERE "
                                           "usr_data_id = 4"))
                     .valueAt(0)
                     .toString(),
                 QStringLiteral("lea.ott|Lea|Ott-Berg|8a"));
    }

    // Retention: the practice rows of classes without a login or practice for N years
    // go, their accounts stay; a class active since keeps everything.
    void practiceOfClassesLongGoneIsRemoved()
    {
        // Account 2, the only one in 8a, was last active in 2015. Account 1 gets a login and
        // practice dated today, which keeps 7b active whenever the test runs; the fixed 2024 login
        // of account 3 alone would grow too old some day.
        m_fx->db().run(QStringLiteral(
            "INSERT INTO usr_login_history (usr_data_id, login_time, login_date) VALUES "
            "(2, '2015-03-01 08:00', '2015-03-01'), (1, now(), current_date);"
            "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, "
            "date_in) VALUES (7, 2, 1, '2015-03-01'), (8, 1, 1, current_date);"
            "INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, "
            "exercise_level, type_exercise_id, usr_input) VALUES (7, 2, 1, 1, 1, 'x'), "
            "(8, 1, 1, 1, 1, 'y')"));
        // Answers, exercises, logins and accounts in this order. The start is 2/2/3/4, the third
        // login being that of the fixture.
        const QString rows = QStringLiteral(
            "SELECT (SELECT count(*) FROM usr_running_login) || '/' || (SELECT count(*) FROM "
            "usr_running_exercise) || '/' || (SELECT count(*) FROM usr_login_history) || '/' || "
            "(SELECT count(*) FROM usr_data)");
        QCOMPARE(m_fx->db().query(rows).valueAt(0).toString(), QStringLiteral("2/2/3/4"));
        // --probe names the classes that would be cleared but deletes nothing, so the counts
        // afterwards are the same as before.
        const AdminRun probe = m_fx->run(
            {QStringLiteral("aufbewahrung"), QStringLiteral("3"), QStringLiteral("--probe")});
        QVERIFY2(probe.exitCode == 0, qPrintable(probe.err));
        QVERIFY2(probe.out.startsWith(QStringLiteral("Klasse 8a (1 Konten, zuletzt aktiv: "
                                                     "01.03.2015)")),
                 qPrintable(probe.out));
        QVERIFY(!probe.out.contains(QStringLiteral("Klasse 7b")));
        QCOMPARE(m_fx->db().query(rows).valueAt(0).toString(), QStringLiteral("2/2/3/4"));
        const AdminRun pruned = m_fx->run({QStringLiteral("aufbewahrung"), QStringLiteral("3")});
        QVERIFY2(pruned.exitCode == 0, qPrintable(pruned.err));
        // One answer, one exercise and one login of account 2 are gone, while all four accounts
        // remain. 7b keeps its older login of 2024 too, because the age is judged for the class as
        // a whole.
        QCOMPARE(m_fx->db().query(rows).valueAt(0).toString(), QStringLiteral("1/1/2/4"));
    }
};

// The login box and the form are widgets, so this test needs the full QApplication that this macro
// creates.
QTEST_MAIN(AdminAccountsTest)
#include "test_admin_accounts.moc"
