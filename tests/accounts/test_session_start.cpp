// The session start after an accepted password, on the real main window: the version
// check, the public address through the verification endpoint, the guard against a
// second open login, the login-history row and the logout record.
#include "AccountsFixture.h"
#include "MainWindow.h"
#include "accounts/LoginController.h"
#include "accounts/LoginNote.h"
#include "accounts/SessionStart.h"
#include "support/MainControls.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <ctime>

namespace {

// Shown when a newer version is marked necessary; it is a plain message that leaves no choice.
const QString Outdated =
    QStringLiteral("Diese Version ist veraltet! Bitte laden und installieren Sie die Neue.");
// Follows both Outdated and an accepted Offer, and goes with the request to end the program.
const QString Ends =
    QStringLiteral("Der Trainer wird jetzt beendet und der Downloadlink gestartet");
// The one text here that asks a question, so versionCheck() expects it as a confirmation and the
// others as plain messages.
const QString Offer = QStringLiteral("Es gibt eine neue Version. Neue Version laden?");
const QString StillActive =
    QStringLiteral("Der Benutzer, der angemeldet werden soll, ist noch aktiv");

} // namespace

// Each test prepares rows through m_db, logs in through a new window and then compares the
// messages, the session and the login history. A window destroyed without close() plays a run that
// died; close() plays an orderly logout.
class SessionStartTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    // One directory for the whole test object, handed to each window, so windows made one after
    // another share it like successive runs on one computer.
    QTemporaryDir m_markers;

    // Returns ownership, so a test can end a run at a chosen point by letting the pointer go out
    // of scope.
    std::unique_ptr<MainWindow> window(const QString& verifyBaseUrl = {})
    {
        return std::make_unique<MainWindow>(m_db->params(), m_markers.path(), verifyBaseUrl);
    }

    // An earlier login-history row: login_date is the server's day plus dayOffset,
    // login_time minutesAgo before now (NULL when negative).
    int addEarlierLogin(int account, int dayOffset, int minutesAgo, bool loggedOut)
    {
        // The time comes from this computer's clock and the day from the server's, so the two can
        // be set apart, as the case dated yesterday does.
        const QDateTime now = QDateTime::currentDateTime();
        // 10 gives a time 600 seconds back; any negative number gives an invalid QVariant, which
        // is stored as NULL.
        const QVariant loginTime =
            minutesAgo < 0 ? QVariant() : QVariant(now.addSecs(-60 * minutesAgo));
        // The cast makes the bound value a number of days, so -1 gives yesterday. logout_time and
        // active are set together: an open row has no logout time and is active, a closed one has
        // a time and is not.
        return m_db
            ->query(
                QStringLiteral("INSERT INTO usr_login_history (usr_data_id, login_time, "
                               "login_date, logout_time, active, ip_adress) "
                               "VALUES (?, ?, CURRENT_DATE + CAST(? AS integer), ?, ?, '10.9.8.7') "
                               "RETURNING usr_login_id"),
                {account, loginTime, dayOffset, loggedOut ? QVariant(now) : QVariant(), !loggedOut})
            .integer(QStringLiteral("usr_login_id"));
    }

    // A fingerprint of the login history, to see that nothing was written.
    QString history()
    {
        // Over an empty table string_agg gives NULL, which would make the whole expression NULL;
        // coalesce turns that into "0:". The order by key keeps the hash the same for the same
        // rows.
        return m_db
            ->query(QStringLiteral("SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' "
                                   "ORDER BY usr_login_id)), '') AS h FROM usr_login_history t"))
            .text(QStringLiteral("h"));
    }

    Rows loginRow(int id)
    {
        return m_db->query(QStringLiteral("SELECT * FROM usr_login_history WHERE usr_login_id = ?"),
                           {id});
    }

    int historyCount()
    {
        return m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_login_history"))
            .integer(QStringLiteral("n"));
    }

private slots:
    void initTestCase()
    {
        // Tests close their window while the application has to live on. It also means that in
        // exitButtonEndsDespiteFailedLogout() closing the last window does not end the message
        // loop by itself.
        QApplication::setQuitOnLastWindowClosed(false);
        m_db = std::make_unique<TestDatabase>(QStringLiteral("session"));
    }

    void init()
    {
        // Undoes the renaming by the tests of a failing logout, one of which does not rename the
        // table back itself. It has to come before loadAccounts(), and does nothing when the table
        // has its usual name.
        m_db->run(QStringLiteral(
            "ALTER TABLE IF EXISTS usr_login_history_gone RENAME TO usr_login_history"));
        loadAccounts(*m_db, QStringLiteral("$argon2id$x"));
    }

    void versionCheck_data()
    {
        // Holds the text of a VALUES list, so one case can bring any number of version rows.
        QTest::addColumn<QString>(
            "versions");               // rows of (prg_name, active, version, necessary, download)
        QTest::addColumn<bool>("yes"); // answer to the offer
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("link"); // link handed to the system, empty: none
        QTest::addColumn<bool>("ends");

        // Version 3 is marked necessary and still shows nothing, so the mark matters for newer
        // versions alone. As 4 is offered further down, the running program counts as version 3.
        QTest::newRow("none newer") << "('Trainer', true, '3', true, 'https://example.org/v3'), "
                                       "('Trainer', true, '2', false, 'https://example.org/v2')"
                                    << true << QStringList() << "" << false;
        // Each of these rows is marked necessary and has a 9, a 4 or no usable number, so a single
        // one wrongly taken into account would bring up a message.
        QTest::newRow("inactive, other program, not a whole number")
            << "('Trainer', false, '9', true, 'https://example.org/off'), "
               "('Lexikon', true, '9', true, 'https://example.org/lex'), "
               "('Trainer', true, '4a', true, 'https://example.org/4a'), "
               "('Trainer', true, '3.5', true, 'https://example.org/3.5'), "
               "('Trainer', true, '', true, 'https://example.org/empty'), "
               "('Trainer', true, NULL, true, 'https://example.org/null')"
            << true << QStringList() << "" << false;
        // The blanks around the 4 do not matter: the number is read and the offer made. After No
        // the login goes on as usual.
        QTest::newRow("offered, answered No")
            << "('Trainer', true, ' 4 ', false, 'https://example.org/v4')" << false
            << QStringList{Offer} << "" << false;
        // Of the newer versions 4 and 5 the link of 4 is opened. Version 3 is necessary but not
        // newer, so it does not turn the offer into a forced update.
        QTest::newRow("offered, Yes opens the oldest newer link")
            << "('Trainer', true, '4', false, 'https://example.org/v4'), "
               "('Trainer', true, '5', false, 'https://example.org/v5'), "
               "('Trainer', true, '3', true, 'https://example.org/v3')"
            << true << QStringList{Offer, Ends} << "https://example.org/v4" << true;
        // One necessary version among the newer ones is enough to force the update, although 5
        // itself is not necessary. The link is then that of the highest number, the reverse of the
        // case above.
        QTest::newRow("forced opens the newest link")
            << "('Trainer', true, '4', true, 'https://example.org/v4'), "
               "('Trainer', true, '5', false, 'http://example.org/v5')"
            << true << QStringList{Outdated, Ends} << "http://example.org/v5" << true;
        // Messages and ending are the same as for a usable link; just the opening is left out.
        QTest::newRow("forced, link not http is not opened")
            << "('Trainer', true, '4', true, 'file:///etc/passwd')" << true
            << QStringList{Outdated, Ends} << "" << true;
    }

    void versionCheck()
    {
        QFETCH(QString, versions);
        QFETCH(bool, yes);
        QFETCH(QStringList, messages);
        QFETCH(QString, link);
        QFETCH(bool, ends);
        // The list is appended as text because the number of rows varies and values cannot be
        // bound for an unknown count.
        m_db->run(
            QStringLiteral(
                "INSERT INTO version (prg_name, active, version, necessary, download) VALUES ") +
            versions);

        // Exists before the window, so it is in place for the login's messages and is destroyed
        // after the window.
        RecordingMessages shown;
        // Answers the offer if one comes. In the forced cases no question is asked and the answer
        // stays unused.
        shown.answers = {yes};
        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));

        QCOMPARE(shown.texts(), messages);
        for (const RecordingMessages::Shown& m : shown.shown)
            QCOMPARE(m.kind, m.text == Offer ? MessageKind::Confirmation : MessageKind::Plain);
        // The window under test records the links it would hand to the system, so no browser has
        // to be watched.
        QCOMPARE(w->openedLinks, link.isEmpty() ? QStringList() : QStringList{link});
        QCOMPARE(w->endRequests, ends ? 1 : 0);
        QCOMPARE(MainControls(w->main()).grpBoxCode->isVisible(), !ends);
        // When the program is to end no history row is written, so the version check has to come
        // before the insert.
        QCOMPARE(historyCount(), ends ? 0 : 1);
    }

    void guard_data()
    {
        QTest::addColumn<int>("account"); // owner of the earlier row
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<int>("minutesAgo"); // -1: no login_time
        QTest::addColumn<bool>("loggedOut");
        QTest::addColumn<bool>("refused");

        // The base case: lena's own row, open, of today and less than an hour old. The accepted
        // cases each change one of these points.
        QTest::newRow("open, 10 minutes ago") << 2 << 0 << 10 << false << true;
        // 59 and 61 enclose the limit of one hour with a minute to spare on either side, so the
        // time the test itself takes cannot tip the result.
        QTest::newRow("open, 59 minutes ago") << 2 << 0 << 59 << false << true;
        QTest::newRow("open, 61 minutes ago") << 2 << 0 << 61 << false << false;
        // A row without a time has no age to compare, so it does not block the login.
        QTest::newRow("open, without login time") << 2 << 0 << -1 << false << false;
        QTest::newRow("logged out") << 2 << 0 << 10 << true << false;
        // Its login_time is just 10 minutes back, so the date alone decides that the row does not
        // count.
        QTest::newRow("open, dated yesterday") << 2 << -1 << 10 << false << false;
        // Account 4 owns this row while lena is account 2, so one pupil's open login does not
        // block another.
        QTest::newRow("open, of another account") << 4 << 0 << 10 << false << false;
    }

    void guard()
    {
        QFETCH(int, account);
        QFETCH(int, dayOffset);
        QFETCH(int, minutesAgo);
        QFETCH(bool, loggedOut);
        QFETCH(bool, refused);
        const int earlier = addEarlierLogin(account, dayOffset, minutesAgo, loggedOut);
        // Taken after the earlier row is added, so a refused login must neither add a row nor
        // close the open one.
        const QString earlierRow = history();

        RecordingMessages messages;
        auto w = window();
        auto ui = MainControls::of(w->main());
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        // A reference into the window, so the checks below read the state after the login.
        const Session& s = w->session();

        // A refused login has to leave the window as before the attempt: no login marked, no row
        // key kept, the login box usable and the exercise boxes hidden.
        if (refused) {
            QCOMPARE(messages.texts(), QStringList{StillActive});
            QCOMPARE(messages.shown.first().kind, MessageKind::Plain);
            QVERIFY(!s.boolLoginSuccess);
            QCOMPARE(s.usr_login_id, 0);
            QVERIFY(ui->grpBoxLogin->isEnabled());
            QVERIFY(!ui->grpBoxCode->isVisible());
            QVERIFY(!ui->GrpBoxStatistik->isVisible());
            QCOMPARE(history(), earlierRow);
            return;
        }
        QCOMPARE(messages.texts(), QStringList());
        // The new row has a higher key than the earlier one, which shows that a row was inserted
        // and the old one not taken over.
        QVERIFY(s.usr_login_id > earlier);
        const Rows row = loginRow(s.usr_login_id);
        QCOMPARE(row.integer(QStringLiteral("usr_data_id")), 2);
        QVERIFY(row.boolean(QStringLiteral("active")));
        QVERIFY(row.value(QStringLiteral("logout_time")).isNull());
        QCOMPARE(row.date(QStringLiteral("login_date")), QDate::currentDate());
        // A minute's tolerance covers the duration of the login; it is still far too small for the
        // earlier row's time to pass.
        QVERIFY(
            qAbs(row.dateTime(QStringLiteral("login_time")).secsTo(QDateTime::currentDateTime())) <
            60);
        QCOMPARE(historyCount(), 2);
        QVERIFY(ui->grpBoxCode->isVisible());
    }

    // The open row from 30 minutes ago would block the login if it stood alone. The later row from
    // 20 minutes ago is logged out, and as the newest one it decides.
    void onlyTheNewestRowOfTodayCounts()
    {
        addEarlierLogin(2, 0, 30, false);
        addEarlierLogin(2, 0, 20, true);
        RecordingMessages messages;
        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        QCOMPARE(messages.texts(), QStringList());
        // Two earlier rows and the new one.
        QCOMPARE(historyCount(), 3);
    }

    void refusedLoginCanBeRetried()
    {
        const int earlier = addEarlierLogin(2, 0, 10, false);
        // A newer version that is not necessary brings up one offer per attempt, which makes each
        // run through the session start visible in the messages.
        m_db->run(
            QStringLiteral("INSERT INTO version (prg_name, active, version, necessary, "
                           "download) VALUES ('Trainer', true, '4', false, 'https://x.org/')"));
        FakeVerifier verifier(*m_db);
        verifier.storeIp = QStringLiteral("10.0.0.7");
        RecordingMessages messages;
        // One No for each of the two attempts.
        messages.answers = {false, false};
        auto w = window(verifier.baseUrl());
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        // The order of the texts shows the order of the steps: the version check comes before the
        // guard.
        QCOMPARE(messages.texts(), (QStringList{Offer, StillActive}));
        QCOMPARE(historyCount(), 1);

        // The other computer logs out; the pupil presses Login again.
        m_db->query(QStringLiteral("UPDATE usr_login_history SET logout_time = ? "
                                   "WHERE usr_login_id = ?"),
                    {QDateTime::currentDateTime(), earlier});
        // Presses the real button instead of calling logIn() again, so the test also shows that
        // the controls are usable after a refusal. The update above sets logout_time and leaves
        // active true, so it is the missing logout time that makes a row count as open.
        QTest::mouseClick(MainControls(w->main()).btnLogin, Qt::LeftButton);
        QCOMPARE(messages.texts(), (QStringList{Offer, StillActive, Offer}));
        // The verifier was asked in the refused attempt as well, and each attempt brought an id of
        // its own.
        QCOMPARE(verifier.ids.size(), 2);
        QVERIFY(verifier.ids.at(0) != verifier.ids.at(1));
        QVERIFY(w->session().boolLoginSuccess);
        QCOMPARE(loginRow(w->session().usr_login_id).text(QStringLiteral("ip_adress")),
                 QStringLiteral("10.0.0.7"));
        QVERIFY(MainControls(w->main()).grpBoxCode->isVisible());
    }

    void address_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("storeIp"); // what the stand-in stores; null: nothing
        QTest::addColumn<int>("status");      // its answer; 0: none at all
        QTest::addColumn<QString>("address");

        // The address recorded when none could be determined; the login goes on with it.
        const QString none = QStringLiteral("0.0.0.0");
        QTest::newRow("endpoint running") << "php" << QString() << 0 << "127.0.0.1";
        QTest::newRow("endpoint without its database")
            << "php, no database" << QString() << 0 << none;
        QTest::newRow("nothing listens") << "nothing" << QString() << 0 << none;
        // The leading blank is kept, so a stored address is taken over without trimming.
        QTest::newRow("address stored as given") << "fake"
                                                 << " 10.1.2.3" << 200 << " 10.1.2.3";
        QTest::newRow("answer without a stored row") << "fake" << QString() << 200 << none;
        // A text of blanks alone counts as no address, although a blank before a real address is
        // kept.
        QTest::newRow("blank address stored") << "fake"
                                              << "  " << 200 << none;
        // A row is stored under the id, but the error status already decides, so it is not used.
        QTest::newRow("error status, row stored") << "fake"
                                                  << "10.1.2.3" << 500 << none;
        // The row is stored here too, but without an answer the request ends at its time limit and
        // the address is not taken.
        QTest::newRow("endpoint never answers") << "fake"
                                                << "10.1.2.3" << 0 << none;
    }

    void address()
    {
        QFETCH(QString, server);
        QFETCH(QString, storeIp);
        QFETCH(int, status);
        QFETCH(QString, address);

        // Both servers are declared before the window, so they are destroyed after it and outlive
        // its request.
        std::unique_ptr<VerifyEndpoint> php;
        std::unique_ptr<FakeVerifier> fake;
        QString url;
        if (server == QStringLiteral("php")) {
            php = std::make_unique<VerifyEndpoint>(m_db->verifyParams());
        } else if (server == QStringLiteral("php, no database")) {
            // The endpoint itself runs, but its database address points at a port where nothing
            // listens, so it can store no row.
            php = std::make_unique<VerifyEndpoint>(
                m_db->verifyParams(),
                QStringLiteral("pgsql:host=127.0.0.1;port=%1;dbname=x").arg(closedPort()));
        } else if (server == QStringLiteral("nothing")) {
            url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        } else {
            fake = std::make_unique<FakeVerifier>(*m_db);
            fake->storeIp = storeIp;
            fake->status = status;
            url = fake->baseUrl();
        }
        if (php) {
            // Checked before the address is used; otherwise an endpoint that failed to start would
            // look like a failed lookup in the login.
            QVERIFY(php->isRunning());
            url = php->baseUrl();
        }

        RecordingMessages messages;
        auto w = window(url);
        const int limit = 1500;
        // Shortens the wait before the login, because the case without an answer uses up the whole
        // limit.
        w->login().sessionStart().setVerifyTimeout(limit);
        QElapsedTimer took;
        took.start();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        // Allows 3500 milliseconds in all: 1500 for the request and 2000 for the rest of the
        // login.
        QVERIFY2(took.elapsed() < limit + 2000, "the request is bounded by its time limit");

        // A failed lookup is not reported to the pupil and does not stop the login.
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(w->session().UserIP, address);
        QCOMPARE(loginRow(w->session().usr_login_id).text(QStringLiteral("ip_adress")), address);
        QVERIFY(MainControls(w->main()).grpBoxCode->isVisible());

        const QString id = w->login().sessionStart().lastVerificationId();
        // The id has 12 to 26 digits and no leading zero. That is two numbers of one to eight
        // digits each, followed by the ten digits of the present time in seconds.
        QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][0-9]{11,25}$")).match(id).hasMatch(),
                 qPrintable(id));
        // Exactly one request was made, with the id the login remembers.
        if (fake)
            QCOMPARE(fake->ids, QStringList{id});
        // The real endpoint stores the row itself, so the id sent must be the key under which the
        // address is found.
        if (server == QStringLiteral("php"))
            QCOMPARE(m_db->query(QStringLiteral("SELECT veryfi_ip FROM veryfi WHERE veryfi_id = ?"),
                                 {id})
                         .text(QStringLiteral("veryfi_ip")),
                     QStringLiteral("127.0.0.1"));
    }

    void verificationId_data()
    {
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("second");
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QString>("id");

        // The id is the two numbers and the seconds since 1970, written one after another without
        // padding: 1, 1 and 0 give "110".
        QTest::newRow("smallest numbers at the epoch")
            << 1u << 1u << QDateTime(QDate(1970, 1, 1), QTime(0, 0)) << "110";
        // Two numbers of eight digits and the time 1797316200 make up the longest id, 26 digits.
        QTest::newRow("largest numbers")
            << 99999998u << 99999998u << QDateTime(QDate(2026, 12, 15), QTime(6, 30))
            << "99999998999999981797316200";
        // The time lies at 999999999.5 seconds and rounds to 1000000000, which also carries it
        // into a tenth digit. With 12 and 345 in front this gives the id below.
        QTest::newRow("half a second rounds up")
            << 12u << 345u << QDateTime(QDate(2001, 9, 9), QTime(1, 46, 39, 500))
            << "123451000000000";
        // 1000000000.499 seconds rounds down to the same whole second, hence the same id as in the
        // case above.
        QTest::newRow("less than half rounds down")
            << 12u << 345u << QDateTime(QDate(2001, 9, 9), QTime(1, 46, 40, 499))
            << "123451000000000";
    }

    void verificationId()
    {
        QFETCH(uint, first);
        QFETCH(uint, second);
        QFETCH(QDateTime, local);
        QFETCH(QString, id);
        // The clock reading counts as if it were UTC, whatever the zone of the computer.
        const QByteArray savedZone = qgetenv("TZ");
        // Berlin is at least an hour away from UTC, so a conversion by zone would shift the
        // seconds and show up. On a computer set to UTC it would go unnoticed.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read the changed variable; it may otherwise go on with the zone it
        // already knows.
        tzset();
        // Built anew from date and time under the changed zone, because the value in the table was
        // made under the computer's own.
        const QDateTime berlin(local.date(), local.time());
        const QString made = SessionStart::verificationId(first, second, berlin);
        // The zone is put back before the comparison, since a failing QCOMPARE would leave the
        // function with Berlin still set.
        qputenv("TZ", savedZone);
        // A variable that was not set is different from an empty one, so it is removed again.
        if (savedZone.isNull())
            qunsetenv("TZ");
        tzset();
        QCOMPARE(made, id);
    }

    void aDeadRunOnThisComputerIsClosedAtTheNextLogin_data()
    {
        QTest::addColumn<QString>("deadUser"); // logged in when the run died
        QTest::addColumn<QString>("deadPassword");
        QTest::addColumn<bool>("openElsewhere"); // lena is also logged in on another computer
        QTest::addColumn<bool>("keyKnown");      // the run died after learning its row's key

        QTest::newRow("the same pupil") << "lena"
                                        << "Sonne7" << false << true;
        QTest::newRow("another pupil") << "twin"
                                       << "erste" << false << true;
        QTest::newRow("the same pupil, also open elsewhere") << "lena"
                                                             << "Sonne7" << true << true;
        // The row is in the database, but the run died before it could note the key, so the next
        // login has to find the row by the rest of the note.
        QTest::newRow("killed right after the insert") << "lena"
                                                       << "Sonne7" << false << false;
    }

    void aDeadRunOnThisComputerIsClosedAtTheNextLogin()
    {
        QFETCH(QString, deadUser);
        QFETCH(QString, deadPassword);
        QFETCH(bool, openElsewhere);
        QFETCH(bool, keyKnown);
        RecordingMessages messages;
        int dead = 0;
        // Kept outside the block, because the path is needed after the first window is gone.
        QString note;
        {
            auto w = window();
            w->logIn(deadUser, deadPassword);
            dead = w->session().usr_login_id;
            note = w->main().login().sessionStart().notePath();
            QVERIFY(dead > 0);
            // Opens the same note as the dying run: the suffix, the part after the last dot of the
            // file name, picks it within the directory.
            LoginNote noted(w->main().ctx.localData, QFileInfo(note).suffix());
            QVERIFY(noted.read().has_value());
            QCOMPARE(noted.read()->usrLoginId, dead);
            if (!keyKnown) {
                // As the note stood between the insert and learning the key.
                LoginNote::Entry entry = *noted.read();
                // Zero stands for a key not yet known; the other parts of the entry stay as the
                // run wrote them.
                entry.usrLoginId = 0;
                QVERIFY(noted.write(entry));
            }
        } // the run dies: no close, no logout record
        QVERIFY(loginRow(dead).value(QStringLiteral("logout_time")).isNull());
        // Added after the dead run's row, so for lena it is the newest one of today and the one
        // the guard looks at.
        const int elsewhere = openElsewhere ? addEarlierLogin(2, 0, 5, false) : 0;

        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        const Rows row = loginRow(dead);
        // The row gets the same marks as after an orderly logout: not active, login_attempt 1 and
        // a logout time of now.
        QVERIFY(!row.boolean(QStringLiteral("active")));
        QCOMPARE(row.integer(QStringLiteral("login_attempt")), 1);
        // The row keeps its owner even when another pupil's login closes it.
        QCOMPARE(row.integer(QStringLiteral("usr_data_id")), deadUser == "lena" ? 2 : 4);
        QVERIFY(
            qAbs(row.dateTime(QStringLiteral("logout_time")).secsTo(QDateTime::currentDateTime())) <
            60);
        if (openElsewhere) {
            // A login on another computer is no dead run of ours: the guard still counts it.
            QCOMPARE(messages.texts(), QStringList{StillActive});
            QVERIFY(loginRow(elsewhere).value(QStringLiteral("logout_time")).isNull());
            // The note is gone although this login was refused, so dead runs are cleared up before
            // the guard decides. Otherwise a pupil's own dead run would lock her out.
            QVERIFY(!QFileInfo::exists(note));
            return;
        }
        QCOMPARE(messages.texts(), QStringList());
        const int id = w->session().usr_login_id;
        QVERIFY(id > dead);
        QVERIFY(!QFileInfo::exists(note));
        const QString ownNote = w->main().login().sessionStart().notePath();
        // The new run has written a note of its own, which would let a later login close its row
        // if it died.
        QVERIFY(QFileInfo::exists(ownNote));
        // The logout record drops the note of its own run.
        QVERIFY(w->main().close());
        QVERIFY(!QFileInfo::exists(ownNote));
        QVERIFY(!loginRow(id).boolean(QStringLiteral("active")));
    }

    // Two computers cloned from one image share this home folder. The other one's run
    // keeps its note alive, and its login row stays open while lena logs in here;
    // once its note is no longer kept alive, the next login here closes that row.
    void aLiveRunOnAnotherComputerIsNeverClosed()
    {
        RecordingMessages messages;
        // An open row of account 4, one minute old, which belongs to the run on the other
        // computer.
        const int twin = addEarlierLogin(4, 0, 1, false);
        // A record claim for just this login, valid for a day, as the note has to carry one for
        // whoever closes the row later.
        const QString claim =
            m_db->query(QStringLiteral("SELECT lt_sign_claim('r', 4, ?, now() + interval '1 day') "
                                       "AS c"),
                        {twin})
                .text(QStringLiteral("c"));
        QString otherNote;
        {
            auto w = window();
            // Lies in the directory where this window keeps its own notes, so the login here does
            // come across it.
            otherNote = w->main().ctx.localData + QStringLiteral("/login-note.0therb00t.run");
            QFile file(otherNote);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One line with account, login key, login time and claim, separated by blanks. The
            // time is read back from the row, so that it agrees with what the database stored.
            file.write(QStringLiteral("4 %1 %2 %3\n")
                           .arg(twin)
                           .arg(loginRow(twin)
                                    .dateTime(QStringLiteral("login_time"))
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                                claim)
                           .toLatin1());
            file.close();
            w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
            QCOMPARE(messages.texts(), QStringList());
            // The file has just been written, so its modification time is recent and the run
            // counts as alive.
            QVERIFY(loginRow(twin).value(QStringLiteral("logout_time")).isNull());
            QVERIFY(QFileInfo::exists(otherNote));
            QVERIFY(w->main().close());
        }
        // The other computer's run ended without a word: its note grows old.
        QFile file(otherNote);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Five seconds beyond the limit, so the note counts as abandoned. setFileTime() needs an
        // open file, which is why it is opened first.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-LoginNote::StaleSeconds - 5),
                                 QFileDevice::FileModificationTime));
        file.close();
        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        // Lena's login closes the row of account 4, since here the age of the note decides and not
        // who logs in.
        QVERIFY(!loginRow(twin).value(QStringLiteral("logout_time")).isNull());
        QVERIFY(!QFileInfo::exists(otherNote));
    }

    void aNoteNeverClosesAnotherRow()
    {
        RecordingMessages messages;
        QString data;
        {
            auto w = window();
            w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
            // The window is destroyed without a close, so the note stays behind in the directory.
            data = w->main().login().sessionStart().notePath();
        }
        // The database starts afresh, and an open row of today gets the noted key.
        loadAccounts(*m_db, QStringLiteral("$argon2id$x"));
        // Account and key are those of the note, but the login time lies 10 minutes back. The key
        // alone must therefore not be enough to close a row.
        const int open = addEarlierLogin(2, 0, 10, false);
        QVERIFY(QFileInfo::exists(data));

        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        // The open row is left alone and so does its normal work: the guard refuses the login
        // because of it.
        QCOMPARE(messages.texts(), QStringList{StillActive});
        QVERIFY(loginRow(open).value(QStringLiteral("logout_time")).isNull());
    }

    void logoutRecord()
    {
        RecordingMessages messages;
        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        const int id = w->session().usr_login_id;
        QVERIFY(id > 0);
        // close() returns true when the window accepts closing, which here means that the logout
        // record was written.
        QVERIFY(w->main().close());
        QVERIFY(!w->main().isVisible());
        const Rows row = loginRow(id);
        QCOMPARE(row.integer(QStringLiteral("login_attempt")), 1);
        QCOMPARE(row.integer(QStringLiteral("usr_data_id")), 2);
        QVERIFY(!row.boolean(QStringLiteral("active")));
        QVERIFY(
            qAbs(row.dateTime(QStringLiteral("logout_time")).secsTo(QDateTime::currentDateTime())) <
            60);
        QCOMPARE(messages.texts(), QStringList());
        // The logout changes the row of the login and adds none.
        QCOMPARE(historyCount(), 1);
    }

    void logoutWritesNothing_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("openRowBefore"); // an open row of lena from 10 minutes ago
        QTest::addColumn<bool>("rowRemoved");    // this run's row deleted before the close

        // An empty user makes the test skip the login altogether.
        QTest::newRow("before any login") << ""
                                          << "" << false << false;
        QTest::newRow("after a demonstration login") << "Demo"
                                                     << "Kuvo" << false << false;
        QTest::newRow("after a refused login") << "lena"
                                               << "Sonne7" << true << false;
        // The logout finds no row to update and must neither insert one nor keep the window open.
        QTest::newRow("row removed meanwhile") << "lena"
                                               << "Sonne7" << false << true;
    }

    void logoutWritesNothing()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, openRowBefore);
        QFETCH(bool, rowRemoved);
        if (openRowBefore)
            addEarlierLogin(2, 0, 10, false);
        RecordingMessages messages;
        auto w = window();
        if (!user.isEmpty())
            w->logIn(user, password);
        if (rowRemoved)
            m_db->query(QStringLiteral("DELETE FROM usr_login_history WHERE usr_login_id = ?"),
                        {w->session().usr_login_id});
        // Taken after the login and the removal, so the comparison covers the closing of the
        // window alone.
        const QString before = history();
        QVERIFY(w->main().close());
        QCOMPARE(history(), before);
    }

    void logoutFailureKeepsTheWindowOpen()
    {
        RecordingMessages messages;
        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        const int id = w->session().usr_login_id;
        // With the table out of reach the logout record fails, while the connection itself stays
        // usable.
        m_db->run(QStringLiteral("ALTER TABLE usr_login_history RENAME TO usr_login_history_gone"));
        // The close is refused, so the login is not lost and can still be recorded later.
        QVERIFY(!w->main().close());
        QVERIFY(w->main().isVisible());
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().kind, MessageKind::Error);

        m_db->run(QStringLiteral("ALTER TABLE usr_login_history_gone RENAME TO usr_login_history"));
        // The second attempt succeeds with the same row key, so the failed one did not clear the
        // session. login_attempt is 1 afterwards, so the failure was not counted.
        QVERIFY(w->main().close());
        QVERIFY(!loginRow(id).boolean(QStringLiteral("active")));
        QCOMPARE(loginRow(id).integer(QStringLiteral("login_attempt")), 1);
    }

    // The exit button ends the program although the logout record fails: the error is
    // reported once and the message loop ends, with no second close of the window.
    void exitButtonEndsDespiteFailedLogout()
    {
        RecordingMessages messages;
        auto w = window();
        w->logIn(QStringLiteral("lena"), QStringLiteral("Sonne7"));
        QVERIFY(w->session().usr_login_id > 0);
        // Not renamed back in this test; init() does that before the next one.
        m_db->run(QStringLiteral("ALTER TABLE usr_login_history RENAME TO usr_login_history_gone"));

        // The click has to come while the message loop is running, so it is queued here and
        // delivered once exec() has started.
        QTimer::singleShot(0, &w->main(), [&] {
            QTest::mouseClick(MainControls(w->main()).ABtnBeenden, Qt::LeftButton);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the button does not end the loop, this does so after 10 seconds with code 1, and the
        // comparison with 0 fails instead of the test hanging.
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        // A second close of the window would try the logout again and report a second error.
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().kind, MessageKind::Error);
    }

    void demonstrationSkipsAddressAndHistory()
    {
        m_db->run(
            QStringLiteral("INSERT INTO version (prg_name, active, version, necessary, "
                           "download) VALUES ('Trainer', true, '4', false, 'https://x.org/')"));
        FakeVerifier verifier(*m_db);
        verifier.storeIp = QStringLiteral("10.0.0.7");
        RecordingMessages messages;
        // One No for the offer, so that the demonstration login goes on.
        messages.answers = {false};
        auto w = window(verifier.baseUrl());
        w->logIn(QStringLiteral("Demo"), QStringLiteral("Kuvo"));
        QCOMPARE(messages.texts(), QStringList{Offer}); // the version check runs
        QVERIFY(w->session().DemoUser);
        QVERIFY(MainControls(w->main()).grpBoxCode->isVisible());
        // No history row belongs to this login, so the key stays 0 and the close below has nothing
        // to record.
        QCOMPARE(w->session().usr_login_id, 0);
        // The verifier is running and its address is known to the window, so the missing request
        // is owed to the demonstration login.
        QVERIFY(verifier.ids.isEmpty());
        QVERIFY(w->main().close());
        QCOMPARE(historyCount(), 0);
    }
};

// Creates a full QApplication, which the real main window and its widgets need.
QTEST_MAIN(SessionStartTest)
#include "test_session_start.moc"
