// The account set-up form on its own: trimming and limits of its fields, the checks
// of a save, the write, the "Gespeichert" wait and cancelling.
#include "AccountsFixture.h"
#include "accounts/TfrmChangePassword.h"
#include "core/Session.h"
#include "passwords/Passwords.h"
#include "store/Database.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Compared character for character with what the form shows, so a changed wording there needs the
// same change here.
const QString NameMissing = QStringLiteral("Sie müssen einen Anmeldenamen eintragen");
const QString NameTaken =
    QStringLiteral("Der Ammeldename ist schon vergeben. Wähle einen anderen.");

// The form shown on its own for one account, on the test database.
struct SetUpForm
{
    // The claim and the account id are in place before the form is built on them. The tests pass
    // the same account for both.
    SetUpForm(const ConnectionParams& db, const QByteArray& claim, int account)
    {
        conn.setParams(db);
        conn.setClaim(claim);
        session.usr_data_id = account;
        form = std::make_unique<TfrmChangePassword>(conn, session);
        form->show();
        // Focus and key handling need an active window; without one QApplication::focusWidget()
        // may return null.
        QApplication::setActiveWindow(form.get());
    }

    // Controls are found by object name, so renaming one in the form makes the lookup return null
    // here.
    QLineEdit* nick() const { return form->findChild<QLineEdit*>(QStringLiteral("txtNick")); }
    QLineEdit* password() const
    {
        return form->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    }
    QPushButton* button(const QString& name) const { return form->findChild<QPushButton*>(name); }
    // The two names are easily confused: BitBtnSave is the indication that appears after a save,
    // while BBtnGespeichert, clicked in save(), starts it.
    QPushButton* saved() const { return button(QStringLiteral("BitBtnSave")); }
    void save() const
    {
        QTest::mouseClick(button(QStringLiteral("BBtnGespeichert")), Qt::LeftButton);
    }
    void cancel() const { QTest::mouseClick(button(QStringLiteral("BbtnCancel")), Qt::LeftButton); }

    // Members are destroyed in reverse order, so the form goes before the connection and session
    // it was built with. Keep it last.
    Database conn;
    Session session;
    std::unique_ptr<TfrmChangePassword> form;
};

} // namespace

// Each private slot is a test, apart from initTestCase(), init() and the slots ending in _data,
// which supply the rows for the test of the same name. init() runs again before each row, so no
// row sees what another one wrote.
class AccountSetUpTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

    // A fingerprint of every account row, to see that nothing was written.
    QString accounts()
    {
        // t::text covers all columns of a row, so a change to any of them changes the hash. The
        // ORDER BY keeps the hash independent of the order in which the server reads the rows.
        return m_db
            ->query(QStringLiteral("SELECT md5(string_agg(t::text, '|' ORDER BY usr_data_id)) AS h "
                                   "FROM usr_data t"))
            .text(QStringLiteral("h"));
    }

private slots:
    void initTestCase()
    {
        // Tests here close the only open window. By default Qt would then ask the application to
        // quit, which could end an event loop that a test still needs.
        QApplication::setQuitOnLastWindowClosed(false);
        m_db = std::make_unique<TestDatabase>(QStringLiteral("setup"));
    }

    void init()
    {
        // storeErrorLeavesTheFormOpen() leaves this trigger behind, and it would make every later
        // update of usr_data fail.
        m_db->run(QStringLiteral("DROP TRIGGER IF EXISTS refuse_update ON usr_data"));
        // No test here checks the password of account 7, so any text will do as its hash.
        loadAccounts(*m_db, QStringLiteral("$argon2id$x"));
    }

    void fieldsTrimAndLimit_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("expected");

        const QString nick = QStringLiteral("txtNick");
        const QString password = QStringLiteral("txtPassword");
        QTest::newRow("name, then a blank") << nick << "Max " << false << "Max";
        QTest::newRow("leading blank") << nick << " Max" << false << "Max";
        // Each key is trimmed on its own: the blank after "Max" stands at the end when it arrives
        // and goes at once, so the next key gives "MaxM".
        QTest::newRow("blank typed between words") << nick << "Max Muster" << false << "MaxMuster";
        QTest::newRow("31 characters") << nick << QString(31, u'a') << false << QString(30, u'a');
        // Pasted text arrives in one piece, so only the outer blanks and the tab are cut and the
        // inner blank stays.
        QTest::newRow("pasted with blanks and a tab")
            << nick << "  Max Muster\t" << true << "Max Muster";
        QTest::newRow("password, then a blank") << password << "geheim " << false << "geheim";
        QTest::newRow("password of 31 characters")
            << password << QString(31, u'p') << false << QString(30, u'p');
    }

    void fieldsTrimAndLimit()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, expected);
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        auto* edit = f.form->findChild<QLineEdit*>(field);
        // insert() changes the text once, as pasting does, while keyClicks() changes it once per
        // character.
        if (pasted)
            edit->insert(typed);
        else
            QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), expected);
    }

    void blankInsertedInsideStays()
    {
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        QTest::keyClicks(f.nick(), QStringLiteral("MaxMuster"));
        // With the cursor after "Max" the blank has text on both sides when it is typed, so
        // trimming the ends does not touch it. This is the counterpart to the row that types the
        // name from left to right.
        f.nick()->setCursorPosition(3);
        QTest::keyClicks(f.nick(), QStringLiteral(" "));
        QCOMPARE(f.nick()->text(), QStringLiteral("Max Muster"));
    }

    void tabSkipsTheButtons()
    {
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        QCOMPARE(f.password()->echoMode(), QLineEdit::Password);
        QCOMPARE(QApplication::focusWidget(), f.nick());
        // Keys go to whichever widget has the focus. Two Tabs lead from the name to the password
        // and back to the name, so no button is in the chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.password());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.nick());
    }

    void saveRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");

        QTest::newRow("no name") << ""
                                 << "Wolke9" << NameMissing;
        QTest::newRow("no password") << "maxi"
                                     << ""
                                     << "Sie müssen ein Passwort eintragen";
        QTest::newRow("name of an active, set-up account") << "lena"
                                                           << "Wolke9" << NameTaken;
        // This is the name of account 8. It is found as taken only if it reaches the server
        // unchanged, with its quote and backslash.
        QTest::newRow("taken name with quotes and backslash") << "o'Brien; --\\"
                                                              << "Wolke9" << NameTaken;
        // Every other active account counts, also one awaiting set-up, so no two
        // accounts that can log in share a name.
        QTest::newRow("name of another account awaiting set-up") << "wartend"
                                                                 << "Wolke9" << NameTaken;
    }

    void saveRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const QString before = accounts();
        RecordingMessages messages;
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        f.nick()->setText(name);
        f.password()->setText(password);
        f.save();
        // Exactly one message is expected, because each row breaks just one rule.
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(messages.shown.first().kind, MessageKind::Plain);
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.saved()->isVisible());
        QCOMPARE(f.nick()->text(), name);
        QCOMPARE(f.password()->text(), password);
        QCOMPARE(accounts(), before);
    }

    void saveAccepted_data()
    {
        QTest::addColumn<QString>("name");
        // The row being set up must not count as a holder of its own name, or account 3 could not
        // keep "neu01".
        QTest::newRow("the account's own provisional name") << "neu01";
        // Names are compared with regard to letter case, so "LENA" does not collide with "lena" of
        // account 2.
        QTest::newRow("taken name in other letter case") << "LENA";
        // An inactive account cannot log in: its name is free.
        QTest::newRow("name of an inactive account") << "alt";
    }

    void saveAccepted()
    {
        QFETCH(QString, name);
        RecordingMessages messages;
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        f.nick()->setText(name);
        f.password()->setText(QStringLiteral("Wolke 9"));
        // The click returns only after the indication has run its time, so the form is already
        // closed at the next check.
        f.save();
        QCOMPARE(messages.texts(), QStringList());
        QVERIFY(!f.form->isVisible());
        QCOMPARE(f.form->result(), int(QDialog::Accepted));
        QVERIFY(!f.saved()->isVisible());
        // A successful save empties both fields, unlike a cancel, which keeps them.
        QVERIFY(f.nick()->text().isEmpty());
        QVERIFY(f.password()->text().isEmpty());

        const Rows row =
            m_db->query(QStringLiteral("SELECT * FROM usr_data WHERE usr_data_id = 3"));
        QCOMPARE(row.text(QStringLiteral("usr_username")), name);
        // The server stores a hash, so the column cannot be compared with the typed text directly.
        // The inner blank must be part of what was hashed.
        QVERIFY(
            passwordMatches(row.text(QStringLiteral("usr_password")), QStringLiteral("Wolke 9")));
        QVERIFY(!row.boolean(QStringLiteral("change_pw")));
        QVERIFY(row.boolean(QStringLiteral("active")));
        // loadAccounts() sets no last_change, so a valid time here comes from this save. The count
        // that follows relies on the same fact.
        QVERIFY(row.dateTime(QStringLiteral("last_change")).isValid());
        // Only the account being set up changed.
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_data WHERE last_change "
                                            "IS NOT NULL"))
                     .integer(QStringLiteral("n")),
                 1);
    }

    void accountNotActiveWritesNothing_data()
    {
        QTest::addColumn<int>("account");
        QTest::newRow("inactive account") << 9;
        // No row has this id: the loaded ones end at 10 and the sequence was set to 100.
        QTest::newRow("account removed") << 999;
    }

    void accountNotActiveWritesNothing()
    {
        QFETCH(int, account);
        const QString before = accounts();
        RecordingMessages messages;
        SetUpForm f(m_db->params(), m_db->claimFor(account), account);
        f.nick()->setText(QStringLiteral("maxi"));
        f.password()->setText(QStringLiteral("Wolke9"));
        f.save();
        // This refusal is silent: no message appears, and the form just stays open with its
        // entries.
        QCOMPARE(messages.texts(), QStringList());
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.saved()->isVisible());
        QCOMPARE(f.nick()->text(), QStringLiteral("maxi"));
        QCOMPARE(accounts(), before);
    }

    void formAnswersDuringTheSavedIndication()
    {
        RecordingMessages messages;
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        f.nick()->setText(QStringLiteral("maxi"));
        f.password()->setText(QStringLiteral("Wolke9"));
        bool indicationShown = false;
        bool fieldsEmptied = false;
        bool stillOpenAfterCancel = false;
        // The server hashes the password before the indication shows: look once it is up.
        whenVisible(f.saved(), [&] {
            indicationShown = f.saved()->isVisible();
            fieldsEmptied = f.nick()->text().isEmpty() && f.password()->text().isEmpty();
            // The fields are already empty, so this second save stops at the missing name. That is
            // the single message expected at the end.
            f.save();
            // Neither Cancel nor closing the window may end the form while the indication is up.
            f.cancel();
            f.form->close();
            stillOpenAfterCancel = f.form->isVisible();
        });
        QElapsedTimer waited;
        waited.start();
        f.save();
        // Two ticks are nominally 2000 ms. The lower bound leaves 200 ms for ticks that come
        // early, the upper one leaves time for hashing.
        QVERIFY2(waited.elapsed() >= 1800, "the indication stays for two ticks of one second");
        QVERIFY(waited.elapsed() < 5000);
        QVERIFY(indicationShown);
        QVERIFY(fieldsEmptied);
        QVERIFY(stillOpenAfterCancel);
        QCOMPARE(messages.texts(), QStringList{NameMissing});
        QVERIFY(!f.form->isVisible());
        QVERIFY(!f.saved()->isVisible());
        // Still two ticks: the clicks made during the wait neither restarted nor lengthened the
        // count.
        QCOMPARE(f.form->secTimer, 2);
    }

    // Two pupils choose the same name at the same moment: the server takes the
    // name for one of them only.
    void sameNameAtTheSameMomentGoesToOne()
    {
        Database other(QStringLiteral("other_pupil"));
        other.setParams(m_db->params());
        // The transaction stays open, so the name "maxi" is taken by account 10 but not yet
        // visible to other connections.
        other.exec(QStringLiteral("BEGIN"));
        // The last argument, true, limits the setting to the current transaction. It must
        // therefore come after BEGIN, and it ends with the COMMIT.
        other.exec(QStringLiteral("SELECT set_config('lingotak.claim', ?, true)"),
                   {QString::fromLatin1(m_db->claimFor(10))});
        QCOMPARE(other
                     .exec(QStringLiteral("SELECT lt_set_up_account(?, ?, now()::timestamp) AS o"),
                           {QStringLiteral("maxi"), QStringLiteral("Regen2")})
                     .text(QStringLiteral("o")),
                 QStringLiteral("saved"));
        // The other set-up commits only while this one waits for the name.
        QTimer::singleShot(300, [&other] { other.exec(QStringLiteral("COMMIT")); });
        RecordingMessages messages;
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        f.nick()->setText(QStringLiteral("maxi"));
        f.password()->setText(QStringLiteral("Wolke9"));
        // The COMMIT comes from a timer in this same thread. The save must handle events while its
        // statement waits for the name, or the COMMIT would not be sent.
        f.save();
        QCOMPARE(messages.texts(), QStringList{NameTaken});
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_data "
                                            "WHERE usr_username = 'maxi'"))
                     .integer(QStringLiteral("n")),
                 1);
        // The loser keeps its provisional name, so its set-up can be tried again with another one.
        QCOMPARE(m_db->query(QStringLiteral("SELECT usr_username FROM usr_data "
                                            "WHERE usr_data_id = 3"))
                     .text(QStringLiteral("usr_username")),
                 QStringLiteral("neu01"));
    }

    // The check and the write are one statement on the server: a refused write
    // shows no "Gespeichert" and leaves the form open with what was typed.
    void storeErrorLeavesTheFormOpen()
    {
        // The trigger makes the UPDATE itself fail on the server, after the form has accepted the
        // entries. OR REPLACE is needed for the function because init() drops only the trigger.
        // The umlaut also shows that server texts arrive correctly decoded.
        m_db->run(QStringLiteral(
            "CREATE OR REPLACE FUNCTION refuse_update() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'Kontenänderung gesperrt'; END$$; "
            "CREATE TRIGGER refuse_update BEFORE UPDATE ON usr_data "
            "FOR EACH ROW EXECUTE FUNCTION refuse_update()"));
        RecordingMessages messages;
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        f.nick()->setText(QStringLiteral("maxi"));
        f.password()->setText(QStringLiteral("Wolke9"));
        f.save();
        QCOMPARE(messages.shown.size(), 1);
        // A store failure is shown as Error, while the refusals in saveRefused() are Plain.
        QCOMPARE(messages.shown.first().kind, MessageKind::Error);
        QVERIFY2(messages.shown.first().text.contains(QStringLiteral("Kontenänderung gesperrt")),
                 qPrintable(messages.shown.first().text));
        // An error text that quoted the statement's values would put the typed password on the
        // screen.
        QVERIFY(!messages.shown.first().text.contains(QStringLiteral("Wolke9")));
        QVERIFY(f.form->isVisible());
        QVERIFY(!f.saved()->isVisible());
        QCOMPARE(f.nick()->text(), QStringLiteral("maxi"));
    }

    void cancelWritesNothingAndKeepsTheFields()
    {
        const QString before = accounts();
        SetUpForm f(m_db->params(), m_db->claimFor(3), 3);
        f.nick()->setText(QStringLiteral("maxi"));
        f.password()->setText(QStringLiteral("Wolke9"));
        f.cancel();
        QVERIFY(!f.form->isVisible());
        QCOMPARE(f.form->result(), int(QDialog::Rejected));
        QCOMPARE(accounts(), before);

        // The same form object is shown again, so the entries must have survived in its fields;
        // nothing reloads them from the database.
        f.form->show();
        QCOMPARE(f.nick()->text(), QStringLiteral("maxi"));
        QCOMPARE(f.password()->text(), QStringLiteral("Wolke9"));
        QVERIFY(!f.saved()->isVisible());
    }
};

QTEST_MAIN(AccountSetUpTest)
#include "test_account_setup.moc"
