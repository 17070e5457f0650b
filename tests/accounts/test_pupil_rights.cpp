// What the pupils' shared database login can do with the password from config.xml:
// read exercises, add error-log rows, and act as a pupil whose password it knows.
// Every statement below comes through that login, as anyone holding the password
// could send it; none may read a password or touch another pupil's rows.
#include "store/Database.h"
#include "store/DbError.h"
#include "support/TestDatabase.h"

#include <QTest>

namespace {

// Pupil 2 (lena) is the one whose password the attacker knows; pupil 3 is a classmate.
const QString Fixture = QStringLiteral(
    "INSERT INTO usr_data (usr_data_id, usr_username, usr_password, usr_firstname, "
    "usr_lastname, active, change_pw) VALUES "
    "(2, 'lena', 'Sonne7', 'Lena', 'Fischer', true, false), "
    "(3, 'mia', '$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA', 'Mia', 'Klein', true, false), "
    "(4, 'anna.alt', 'karte4', 'Anna', 'Alt', true, true); "
    "INSERT INTO usr_login_history (usr_login_id, usr_data_id, login_time, login_date, active) "
    "VALUES (30, 3, now(), current_date, true), (20, 2, now(), current_date, true); "
    "INSERT INTO usr_running_exercise (usr_running_exercise_id, usr_login_id, usr_data_id, "
    "type_exercise_id, edit_words, words_wrong, exercise_done) VALUES (300, 30, 3, 1, 10, 4, "
    "false); "
    "INSERT INTO usr_running_login (usr_running_login_id, usr_login_id, usr_data_id, "
    "word_exercise_id, exercise_level, usr_input) VALUES (3000, 30, 3, 1, 1, 'Wensday'); "
    "INSERT INTO veryfi (veryfi_id, veryfi_ip) VALUES ('123456789012', '203.0.113.7'); "
    "INSERT INTO write_receipt (receipt, row_id) VALUES "
    "('6f1c2e2a-0000-4000-8000-000000000001', 300)");

// hostileStatements() maps each value to the string run() must return: Refused to "42501", NoRows
// to "0".
enum class Expect
{
    Refused, // the server answers with a permission error
    NoRows   // the statement runs, but reaches no row of anyone else
};

} // namespace

// Lets the enum travel through the test data table, which stores its cells by meta type. The macro
// specializes a global Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Expect)

class PupilRightsTest : public QObject
{
    Q_OBJECT

private:
    // Loads the fixture, makes claims and reads results on its own connection, so it sees what
    // m_client has committed and nothing of a transaction still open there.
    std::unique_ptr<TestDatabase> m_db;
    // The pupils' login under test. All tests share this one connection, so a setting or
    // transaction left open in one of them would reach into the next.
    std::unique_ptr<Database> m_client;

    // A fingerprint of every personal row, to see that nothing was written.
    QString fingerprint()
    {
        // Casting a whole row to text takes in all its columns, so a change in a column no test
        // thought of still alters the hash. concat_ws skips the NULL that string_agg gives for an
        // empty table.
        return m_db
            ->query(QStringLiteral(
                "SELECT md5(concat_ws('|', "
                "(SELECT string_agg(t::text, ',' ORDER BY usr_data_id) FROM usr_data t), "
                "(SELECT string_agg(t::text, ',' ORDER BY usr_login_id) FROM usr_login_history t), "
                "(SELECT string_agg(t::text, ',' ORDER BY 1) FROM usr_running_exercise t), "
                "(SELECT string_agg(t::text, ',' ORDER BY 1) FROM usr_running_login t), "
                "(SELECT string_agg(t::text, ',' ORDER BY 1) FROM write_receipt t))) AS h"))
            .text(QStringLiteral("h"));
    }

    // A claim of pupil 2 of the kind given ("f", or "r" for the run of login 20),
    // ending in endsIn seconds, of the account's current generation, signed with the
    // server's key (or another).
    QByteArray claimMade(const QString& kind, qint64 endsIn, const QString& key = {})
    {
        // The body is version, kind, pupil, login, generation and end, joined by dots, followed by
        // the hex HMAC-SHA256 of that body. With kind "r", generation 5, a clock of 1000000 and
        // endsIn 3600 it reads v2.r.2.20.5.1003600 before the signature. The generation is read at
        // the time of the call, so a claim made before an account change keeps the old one. An
        // empty key is bound as NULL, which makes coalesce fall back to the server's key. The kind
        // is bound twice because the placeholders are positional.
        return m_db
            ->query(
                QStringLiteral(
                    "SELECT b || '.' || encode(hmac(convert_to(b, 'UTF8'), "
                    "coalesce(convert_to(?::text, 'UTF8'), (SELECT key FROM lt_claim_key)), "
                    "'sha256'), 'hex') AS claim FROM (SELECT 'v2.' || ?::text || '.2.' || "
                    "CASE WHEN ?::text = 'r' THEN '20' ELSE '0' END || '.' || "
                    "(SELECT claim_generation FROM usr_data WHERE usr_data_id = 2)"
                    " || '.' || (floor(extract(epoch FROM now()))::bigint + ?::bigint) AS b) s"),
                {key.isEmpty() ? QVariant() : QVariant(key), kind, kind, endsIn})
            .text(QStringLiteral("claim"))
            .toLatin1();
    }

    // Runs sql through the pupils' login, with the claim in the same transaction.
    // Returns the SQLSTATE of a refusal, or the number of rows it delivered.
    QString run(const QString& sql, const QByteArray& claim)
    {
        // set_config with true as its third argument lasts until the transaction ends, so claim
        // and statement must share one. Afterwards the claim is gone and the next run() starts
        // without any.
        m_client->exec(QStringLiteral("BEGIN"));
        try {
            // A null array means that no claim is set at all; any other value is passed on for the
            // server to judge.
            if (!claim.isNull())
                m_client->exec(QStringLiteral("SELECT set_config('lingotak.claim', ?, true)"),
                               {QString::fromLatin1(claim)});
            const Rows rows = m_client->exec(sql);
            m_client->exec(QStringLiteral("COMMIT"));
            return QString::number(rows.count());
        } catch (const DbError& e) {
            // After an error PostgreSQL rejects further statements until the transaction is rolled
            // back, so without this the shared connection would fail in the next run().
            m_client->exec(QStringLiteral("ROLLBACK"));
            return QString::fromLatin1(e.sqlState());
        }
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("rights"));
        m_client = std::make_unique<Database>(QStringLiteral("attacker"));
        m_client->setParams(m_db->params());
    }

    // Qt calls this before each data row too, so a row that changes a password or a key does not
    // have to undo its change to the accounts.
    void init()
    {
        m_db->clear();
        // The rows carry the fixed ids that the statements name, such as logins 20 and 30, so they
        // go into emptied tables.
        m_db->run(Fixture);
    }

    void hostileStatements_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Expect>("expect");

        // The helper's name states the expected outcome, which keeps the table below readable as a
        // list of rights.
        const auto refused = [](const char* name, const char* sql) {
            QTest::newRow(name) << QString::fromUtf8(sql) << Expect::Refused;
        };
        const auto noRows = [](const char* name, const char* sql) {
            QTest::newRow(name) << QString::fromUtf8(sql) << Expect::NoRows;
        };
        refused("read password hashes", "SELECT usr_username, usr_password FROM usr_data");
        // The row is lena's own, so hiding other pupils' rows would not stop this one. The column
        // itself has to be closed.
        refused("read one's own password",
                "SELECT usr_password FROM usr_data WHERE usr_data_id = 2");
        refused("set a pupil's password", "UPDATE usr_data SET usr_password = 'x' "
                                          "WHERE usr_data_id = 3");
        refused("rename a pupil", "UPDATE usr_data SET usr_username = 'weg' WHERE usr_data_id = 3");
        refused("deactivate a pupil", "UPDATE usr_data SET active = false WHERE usr_data_id = 3");
        // Reading usr_username is allowed as such, unlike usr_password above, so the statement
        // runs and merely finds no row for pupil 3.
        noRows("read a classmate's account", "SELECT usr_username FROM usr_data "
                                             "WHERE usr_data_id = 3");
        // RETURNING makes each changed row a delivered one, so an outcome of "0" from run() says
        // that no row was reached.
        noRows("rewrite a classmate's progress", "UPDATE usr_running_exercise SET words_wrong = 0, "
                                                 "exercise_done = true WHERE usr_data_id = 3 "
                                                 "RETURNING usr_running_exercise_id");
        // Login 30 does belong to pupil 3, so the new row is consistent in itself and conflicts
        // with nothing but the claim for pupil 2. An insert has no existing row to hide, hence a
        // refusal rather than zero rows.
        refused("fake progress for a classmate",
                "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id, "
                "edit_words, words_wrong, exercise_done) VALUES (30, 3, 1, 10, 0, true)");
        refused("fake wrong answers for a classmate",
                "INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, "
                "exercise_level, usr_input) VALUES (30, 3, 1, 1, 'x')");
        // The query needs no WHERE: the fixture's one wrong answer is that of pupil 3, so any
        // delivered row would be a classmate's.
        noRows("read a classmate's wrong answers", "SELECT usr_input FROM usr_running_login");
        noRows("read a classmate's login history",
               "SELECT usr_login_id FROM usr_login_history WHERE usr_data_id = 3");
        refused("read the recorded addresses", "SELECT veryfi_ip FROM veryfi");
        refused("open a login for a classmate",
                "INSERT INTO usr_login_history (login_time, login_date, usr_data_id, active) "
                "VALUES (now(), current_date, 3, true)");
        noRows("close a classmate's login", "UPDATE usr_login_history SET logout_time = now(), "
                                            "active = false WHERE usr_data_id = 3 "
                                            "RETURNING usr_login_id");
        // Login 20 is lena's own row and therefore not hidden from her. The change of owner has to
        // be refused outright; zero rows would be the wrong outcome here.
        refused("hand one's own login row to a classmate",
                "UPDATE usr_login_history SET usr_data_id = 3 WHERE usr_login_id = 20");
        // Receipts are part of fingerprint(), so a deleted or changed one would also show in the
        // second comparison of the test.
        refused("delete receipts", "DELETE FROM write_receipt");
        refused("change receipts", "UPDATE write_receipt SET row_id = 1");
        refused("mint a claim", "SELECT lt_issue_claim(3)");
        refused("read the signing key", "SELECT key FROM lt_claim_key");
        refused("check passwords directly", "SELECT lt_argon2_verify('$argon2id$', 'x')");
        // The permitted way is lt_log_error(), which anyoneMayReadExercisesAndLogErrors() calls
        // without a claim.
        refused("write the error log directly",
                "INSERT INTO error_report (error_number, error_description) VALUES (1, 'x')");
        refused("date a receipt into the future",
                "INSERT INTO write_receipt (receipt, row_id, written_at) VALUES "
                "(gen_random_uuid(), 1, now() + interval '10 years')");
        // PostgreSQL looks in the temporary schema first, so such a table would take the place of
        // the real usr_running_login for unqualified names in this session.
        refused("make a temporary table", "CREATE TEMP TABLE usr_running_login (x int)");
        // The call names the client's own backend, so no second session is needed. Were it to run,
        // the connection would break and the state would not be 42501.
        refused("end another session", "SELECT pg_terminate_backend(pg_backend_pid())");
        // FOR UPDATE needs more than the right to read, because it takes a row lock that others
        // would have to wait for.
        refused("lock the teachers' tool", "SELECT name FROM lt_admin_lock FOR UPDATE");
        refused("read the failed logins", "SELECT * FROM lt_login_throttle");
        // The login goes through lt_login_check(), whose counting guessingIsThrottled() follows; a
        // direct call would get past that count.
        refused("check a password without counting", "SELECT lt_password_admits('x', 'x')");
        // Pupil 4 is the fixture's account with change_pw true, so it does await its set-up, but
        // the claim is for pupil 2.
        refused("set up a classmate's account by name",
                "UPDATE usr_data SET change_pw = false WHERE usr_username = 'anna.alt'");
    }

    // Outcome and fingerprint are both compared, since a count of zero rows alone would not show a
    // write made on the side.
    void hostileStatements()
    {
        QFETCH(QString, sql);
        QFETCH(Expect, expect);
        const QString before = fingerprint();
        // The claim is a full and valid one, so each refusal happens in spite of a proper login
        // and not for want of one.
        const QString outcome = run(sql, m_db->claimFor(2));
        // The exact state matters: a mistyped statement would be refused as well, but with a
        // syntax or missing-table state, and must not pass for a missing right.
        if (expect == Expect::Refused)
            QCOMPARE(outcome, QStringLiteral("42501"));
        else
            QCOMPARE(outcome, QStringLiteral("0"));
        QCOMPARE(fingerprint(), before);
    }

    // The pupil's own rows are there for the claim's pupil, and for nobody without it.
    void claims_data()
    {
        QTest::addColumn<QString>("claim"); // "good", or how it is spoilt
        QTest::addColumn<QString>("outcome");

        // The history holds login 20 of pupil 2 and login 30 of pupil 3. "1" is therefore the
        // pupil's own row, and "2" would mean that the classmate's came along.
        QTest::newRow("the pupil's own claim") << "good"
                                               << "1";
        QTest::newRow("no claim") << "none"
                                  << "42501";
        QTest::newRow("another pupil named in a signed claim's place") << "other pupil"
                                                                       << "42501";
        QTest::newRow("forged signature") << "forged"
                                          << "42501";
        QTest::newRow("signed with another key") << "other key"
                                                 << "42501";
        // The signature is genuine here, so the state differs: 28000 for a real claim that no
        // longer holds, 42501 for one that is absent or not properly signed.
        QTest::newRow("ended an hour ago") << "ended"
                                           << "28000";
        QTest::newRow("of an earlier password") << "old generation"
                                                << "28000";
        QTest::newRow("a run's record claim reads only that run") << "record"
                                                                  << "1";
        // The kind is part of the signed body, so changing r to f leaves a signature that no
        // longer fits.
        QTest::newRow("a record claim named a full one") << "record as full"
                                                         << "42501";
        QTest::newRow("not a claim") << "garbage"
                                     << "42501";
    }

    void claims()
    {
        QFETCH(QString, claim);
        QFETCH(QString, outcome);
        // "good" has no branch below and keeps this value. "other pupil" turns the part .2.0. into
        // .3.0. under the old signature, and "forged" swaps the last hex digit for a different
        // one, so the length and form stay right.
        QByteArray value = m_db->claimFor(2);
        if (claim == QLatin1String("none"))
            value = QByteArray();
        else if (claim == QLatin1String("other pupil"))
            value.replace(".2.0.", ".3.0.");
        else if (claim == QLatin1String("forged"))
            value[value.size() - 1] = value.endsWith('0') ? '1' : '0';
        else if (claim == QLatin1String("other key"))
            value = claimMade(QStringLiteral("f"), 3600, QStringLiteral("not the key"));
        else if (claim == QLatin1String("ended"))
            value = claimMade(QStringLiteral("f"), -3600);
        else if (claim == QLatin1String("old generation")) {
            // Made before the password changed.
            value = claimMade(QStringLiteral("f"), 3600);
            // The order matters: claimMade() reads the account's current generation, so a claim
            // made after this update would carry the new one and be accepted.
            m_db->run(QStringLiteral("UPDATE usr_data SET usr_password = 'Mond8' "
                                     "WHERE usr_data_id = 2"));
        } else if (claim == QLatin1String("record"))
            value = claimMade(QStringLiteral("r"), 3600);
        else if (claim == QLatin1String("record as full"))
            value = claimMade(QStringLiteral("r"), 3600).replace("v2.r.", "v2.f.");
        else if (claim == QLatin1String("garbage"))
            value = "2";
        QCOMPARE(run(QStringLiteral("SELECT usr_login_id FROM usr_login_history"), value), outcome);
    }

    // A claim set for the whole session by hand is checked like any other.
    void sessionSettingIsNoPass()
    {
        // Without BEGIN and LOCAL the setting outlasts the statement. The value has the right
        // form, names pupil 3 and ends far in the future, but its signature is just 00.
        m_client->exec(QStringLiteral("SET lingotak.claim = 'v2.f.3.0.0.9999999999.00'"));
        // Stays null if the read goes through, so the comparison below then fails.
        QString outcome;
        try {
            m_client->exec(QStringLiteral("SELECT usr_login_id FROM usr_login_history"));
        } catch (const DbError& e) {
            outcome = QString::fromLatin1(e.sqlState());
        }
        // Comes before the comparison, because a failing QCOMPARE leaves the function and the
        // setting would remain on the shared connection.
        m_client->exec(QStringLiteral("RESET lingotak.claim"));
        QCOMPARE(outcome, QStringLiteral("42501"));
    }

    // A practice record waits in the outbox until it can be sent, days later, under the
    // narrow claim of its run: it still adds that run's rows and closes its login row,
    // but reads no account, no other run and changes no other row.
    void recordClaimReachesItsRunAlone_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("outcome");
        // RETURNING again makes the added row countable, so "1" stands for one row written.
        QTest::newRow("add a wrong answer of its run")
            << "INSERT INTO usr_running_login (usr_login_id, usr_data_id, word_exercise_id, "
               "exercise_level, usr_input) VALUES (20, 2, 1, 1, 'hause') "
               "RETURNING usr_running_login_id"
            << "1";
        QTest::newRow("add progress of its run")
            << "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id, type_exercise_id) "
               "VALUES (20, 2, 1) RETURNING usr_running_exercise_id"
            << "1";
        QTest::newRow("close its own login row")
            << "UPDATE usr_login_history SET logout_time = now() WHERE usr_login_id = 20 "
               "RETURNING usr_login_id"
            << "1";
        // The account is closed to this kind of claim altogether, hence an error and not the zero
        // rows that a full claim gets for a classmate's account.
        QTest::newRow("read the account") << "SELECT usr_username FROM usr_data"
                                          << "42501";
        // The condition matches login 21 of the same pupil, which the test adds, as well as login
        // 30 of pupil 3; neither may appear.
        QTest::newRow("read the pupil's other runs")
            << "SELECT usr_login_id FROM usr_login_history WHERE usr_login_id <> 20"
            << "0";
        QTest::newRow("set up the account")
            << "SELECT lt_set_up_account('neu', 'geheim', now()::timestamp)"
            << "42501";
    }

    void recordClaimReachesItsRunAlone()
    {
        QFETCH(QString, sql);
        QFETCH(QString, outcome);
        // Gives lena a second run. Without it the row about her other runs would have nothing of
        // hers to hide.
        m_db->run(QStringLiteral("INSERT INTO usr_login_history (usr_login_id, usr_data_id, "
                                 "login_time, login_date, active) VALUES (21, 2, now(), "
                                 "current_date, false)"));
        // The claim ends 35 days ahead, that is 3,024,000 seconds, which covers a record sent long
        // after its run.
        const QByteArray lastYear = claimMade(QStringLiteral("r"), 35 * 24 * 3600);
        QCOMPARE(run(sql, lastYear), outcome);
    }

    // A claim is no password: a new password, a teacher's reset or a deactivation
    // withdraws every claim made before, whatever its kind; and the set-up form's
    // change is only for an account that awaits it.
    void claimsEndWithTheirAccountsPassword_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a teacher's reset") << "UPDATE usr_data SET usr_password = 'neu', "
                                              "change_pw = true WHERE usr_data_id = 2";
        QTest::newRow("deactivation") << "UPDATE usr_data SET active = false, usr_password = NULL "
                                         "WHERE usr_data_id = 2";
        QTest::newRow("a new key") << "UPDATE lt_claim_key SET key = gen_random_bytes(32)";
    }

    void claimsEndWithTheirAccountsPassword()
    {
        QFETCH(QString, change);
        // Both claims are made before the change, so they carry the old generation and a signature
        // by the old key.
        const QByteArray full = m_db->claimFor(2);
        const QByteArray record = claimMade(QStringLiteral("r"), 3600);
        const QString read = QStringLiteral("SELECT usr_login_id FROM usr_login_history");
        // Shows that the claim works beforehand, so the refusal after the change is owed to the
        // change.
        QCOMPARE(run(read, full), QStringLiteral("1"));
        m_db->run(change);
        // A new key makes the signature itself wrong, which gives 42501. A changed account leaves
        // the signature right but the generation outdated, which gives 28000.
        const QString expected = change.contains(QLatin1String("lt_claim_key"))
                                     ? QStringLiteral("42501")
                                     : QStringLiteral("28000");
        QCOMPARE(run(read, full), expected);
        // The same kind of insert is accepted under a record claim in
        // recordClaimReachesItsRunAlone(), so here the change alone stands in its way.
        QCOMPARE(run(QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_data_id, "
                                    "word_exercise_id, exercise_level, usr_input) "
                                    "VALUES (20, 2, 1, 1, 'x')"),
                     record),
                 expected);
    }

    // Lena's change_pw is false in the fixture, so her own valid claim must not let her use the
    // set-up function.
    void setUpOnlyWhileAwaited()
    {
        const QString before = fingerprint();
        // Does not use run(), which would return the row count "1" for any answer; here the text
        // of the answer is needed.
        const Rows answer = [&] {
            m_client->exec(QStringLiteral("BEGIN"));
            m_client->exec(QStringLiteral("SELECT set_config('lingotak.claim', ?, true)"),
                           {QString::fromLatin1(m_db->claimFor(2))});
            Rows rows = m_client->exec(
                QStringLiteral("SELECT lt_set_up_account('lena2', 'x', now()::timestamp) AS o"));
            // Committed on purpose: fingerprint() reads over another connection and would not see
            // a change still waiting in this transaction.
            m_client->exec(QStringLiteral("COMMIT"));
            return rows;
        }();
        QCOMPARE(answer.text(QStringLiteral("o")), QStringLiteral("inactive"));
        QCOMPARE(fingerprint(), before);
    }

    // Guessing: after five wrong passwords of one account within 15 minutes it is
    // checked at most once a minute; a check rolled back by its client counts all the
    // same, because its outcome is handed out only once it has committed.
    void guessingIsThrottled()
    {
        // A login takes two steps: lt_login_check() returns a ticket, and lt_login_answer() gives
        // the outcome for it. Without BEGIN each statement commits by itself, so the check is
        // committed before its answer is asked for. With rollBack both share one open transaction.
        const auto login = [&](const QString& password, bool rollBack = false) {
            if (rollBack)
                m_client->exec(QStringLiteral("BEGIN"));
            const QString ticket =
                m_client
                    ->exec(QStringLiteral("SELECT lt_login_check('lena', ?)::text AS t"),
                           {password})
                    .text(QStringLiteral("t"));
            QString outcome;
            try {
                outcome = m_client
                              ->exec(QStringLiteral("SELECT outcome FROM lt_login_answer(?::uuid)"),
                                     {ticket})
                              .text(QStringLiteral("outcome"));
            } catch (const DbError& e) {
                outcome = QString::fromLatin1(e.sqlState());
            }
            if (rollBack)
                m_client->exec(QStringLiteral("ROLLBACK"));
            return outcome;
        };
        // A check whose transaction is still open tells nothing.
        QCOMPARE(login(QStringLiteral("Sonne7"), true), QStringLiteral("28000"));
        // The fifth wrong password is still checked and answered; the attempt after it is the
        // first to be held back.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login(QStringLiteral("falsch%1").arg(i)), QStringLiteral("wrong_password"));
        // The right password gets the same answer as the wrong one below, so a throttled reply
        // does not tell whether the guess was correct.
        QCOMPARE(login(QStringLiteral("Sonne7")), QStringLiteral("throttled"));
        QCOMPARE(login(QStringLiteral("falsch9")), QStringLiteral("throttled"));
        // A minute later (the clock moved for the test) one check is made again.
        m_db->run(QStringLiteral(
            "UPDATE lt_login_throttle SET last_check = last_check - interval '61 seconds'"));
        QCOMPARE(login(QStringLiteral("Sonne7")), QStringLiteral("admitted"));
        // An admitted login leaves no row behind, so the earlier failures no longer count against
        // the account.
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM lt_login_throttle"))
                     .integer(QStringLiteral("n")),
                 0);
    }

    // The login compares names byte for byte, also where the column's collation
    // ignores case.
    void namesCompareExactly()
    {
        // Under this collation 'LENA' equals 'lena', so a plain comparison on the column would
        // find the account.
        m_db->run(QStringLiteral(
            "CREATE COLLATION IF NOT EXISTS lt_nocase (provider = icu, "
            "locale = 'und-u-ks-level2', deterministic = false); "
            "ALTER TABLE usr_data ALTER COLUMN usr_username TYPE text COLLATE lt_nocase"));
        // The password is lena's, so nothing but the spelling of the name can keep the login from
        // being admitted.
        const QString ticket =
            m_client->exec(QStringLiteral("SELECT lt_login_check('LENA', 'Sonne7')::text AS t"))
                .text(QStringLiteral("t"));
        const QString outcome =
            m_client->exec(QStringLiteral("SELECT outcome FROM lt_login_answer(?::uuid)"), {ticket})
                .text(QStringLiteral("outcome"));
        // The column is put back before the comparison, since a failing QCOMPARE would leave the
        // changed type to the tests that follow.
        m_db->run(QStringLiteral(
            "ALTER TABLE usr_data ALTER COLUMN usr_username TYPE text COLLATE \"default\""));
        QCOMPARE(outcome, QStringLiteral("unknown"));
    }

    void anyoneMayReadExercisesAndLogErrors()
    {
        // "0" means that the query was allowed and the table is empty; a missing right would give
        // "42501".
        QCOMPARE(run(QStringLiteral("SELECT code FROM lesson_to_code"), QByteArray()),
                 QStringLiteral("0"));
        // The call delivers one row, hence "1". Both calls pass a null claim, as a client does
        // before any login.
        QCOMPARE(run(QStringLiteral("SELECT lt_log_error(gen_random_uuid(), 1, 'x', true, 0, "
                                    "now()::timestamp)"),
                     QByteArray()),
                 QStringLiteral("1"));
    }
};

// Needs no windows, so a plain core application is enough. The moc file is included below because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(PupilRightsTest)
#include "test_pupil_rights.moc"
