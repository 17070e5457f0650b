// The connection wrapper against a real server: bound values, NULL reading,
// errors, and recovery after the server dropped or refused the connection.
#include "store/Database.h"
#include "store/DbError.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>

// The statements under test run on m_conn, while m_db looks at the same tables through a session
// of its own and so sees what was really committed. Both last for the whole class. A test may
// close m_conn or lose its session, because the next statement opens it again.
class DatabaseTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_conn and therefore destroyed after it, so the connection is gone before
    // the test database it points to.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Database> m_conn;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("store"));
        m_conn = std::make_unique<Database>(QStringLiteral("ZConnUnderTest"));
        // These tests read columns that the program never reads, which its login may not.
        m_conn->setParams(m_db->ownerParams());
    }

    // QTest calls this before each test function and each data row. The tests rely on it when they
    // expect absolute counts such as 0, 1 or 2 rows.
    void init() { m_db->clear(); }

    void opensItselfOnTheFirstStatement()
    {
        // An earlier test may have left the connection open, so it is closed first. Otherwise
        // exec() would not have to open anything.
        m_conn->close();
        QVERIFY(!m_conn->isOpen());
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT 41 + 1 AS answer"))
                     .integer(QStringLiteral("answer")),
                 42);
        QVERIFY(m_conn->isOpen());
    }

    // Each text would change or break the statement if it were pasted into the SQL. The third also
    // holds both kinds of placeholder, ? and $1, which must stay plain text inside a value.
    void storesAwkwardTextUnchanged_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("quotes") << QStringLiteral("it's \"so\"");
        QTest::newRow("sql") << QStringLiteral("x'); DROP TABLE usr_running_login; --");
        QTest::newRow("backslashes and question mark") << QStringLiteral("a\\b\\\\c ? $1");
        QTest::newRow("umlauts and emoji") << QStringLiteral("Grüße ß 🙂");
    }

    void storesAwkwardTextUnchanged()
    {
        QFETCH(QString, input);
        m_conn->exec(
            QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_input) VALUES (?, ?)"),
            {0, input});
        const Rows rows = m_conn->exec(QStringLiteral("SELECT usr_input FROM usr_running_login"));
        // Reading the table back also shows that it still exists, which the DROP TABLE row would
        // have undone had its text been run.
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.text(QStringLiteral("usr_input")), input);
    }

    // A text value in PostgreSQL cannot hold a NUL, and half a surrogate pair has no valid UTF-8
    // form. Replacing such characters silently would store something other than what was typed, so
    // an error is expected.
    void refusesTextTheServerCannotStore_data()
    {
        QTest::addColumn<QString>("input");
        // The length is given because fromUtf16 would otherwise stop at the NUL and leave the
        // harmless text "ab".
        QTest::newRow("NUL") << QString::fromUtf16(u"ab\u0000c", 4);
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QStringLiteral("x");
        QTest::newRow("lone low surrogate at the end") << QStringLiteral("x") + QChar(0xDE42);
        // D83D followed by DE42 is the pair for 🙂, which storesAwkwardTextUnchanged() stores
        // without trouble. In reverse order they are two lone halves, so a check that merely
        // counts halves would miss this row.
        QTest::newRow("swapped pair") << QString(QChar(0xDE42)) + QChar(0xD83D);
    }

    void refusesTextTheServerCannotStore()
    {
        QFETCH(QString, input);
        try {
            m_conn->insertOnce(
                QUuid::createUuid(),
                QStringLiteral("INSERT INTO usr_running_login (usr_login_id, usr_input) "
                               "VALUES (?, ?) RETURNING usr_running_login_id"),
                {0, input});
            QFAIL("no error");
        } catch (const DbInputError& e) {
            QCOMPARE(e.className(), QStringLiteral("DbInputError"));
            // The message is German and must say that the text cannot be stored ("nicht
            // speichern"), rather than pass on some encoding error.
            QVERIFY2(e.message().contains(QStringLiteral("nicht speichern")),
                     qPrintable(e.message()));
        }
        // The same check must hold for a plain exec(), even where the value is just read back and
        // nothing is written.
        QVERIFY_THROWS_EXCEPTION(DbInputError,
                                 m_conn->exec(QStringLiteral("SELECT ?::text AS t"), {input}));
        // Neither the row nor its receipt may remain. A receipt without a row would make a later
        // try with the same id look finished.
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_running_login"))
                     .integer(QStringLiteral("n")),
                 0);
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM write_receipt"))
                     .integer(QStringLiteral("n")),
                 0);
    }

    void placeholdersInsideQuotesAndCommentsStayText()
    {
        const Rows rows = m_conn->exec(
            QStringLiteral("SELECT '?' AS a, E'\\'?' AS b, $q$?$q$ AS c, \"?\" AS d, ? AS e "
                           "FROM (SELECT 1 AS \"?\") t -- ?\n /* ? /* ? */ */"),
            {QStringLiteral("value")});
        QCOMPARE(rows.text(QStringLiteral("a")), QStringLiteral("?"));
        // In an E'' string the backslash escapes the quote, so the literal runs on over the ? and
        // its value is the two characters '?.
        QCOMPARE(rows.text(QStringLiteral("b")), QStringLiteral("'?"));
        QCOMPARE(rows.text(QStringLiteral("c")), QStringLiteral("?"));
        // "?" in double quotes is the name of the subquery's column, which holds 1.
        QCOMPARE(rows.integer(QStringLiteral("d")), 1);
        QCOMPARE(rows.text(QStringLiteral("e")), QStringLiteral("value"));
        // One placeholder and two values: a surplus value is an error and is not dropped silently.
        QVERIFY_THROWS_EXCEPTION(DbError, m_conn->exec(QStringLiteral("SELECT ? AS a"), {1, 2}));
    }

    // The receipt, not the values, decides whether a write is new. The first call stores the row
    // and, beside the receipt, its id; a repeat finds the receipt and gets that id back without a
    // second row.
    void insertOnceWritesOneRowPerReceipt()
    {
        const QString sql = QStringLiteral(
            "INSERT INTO usr_running_exercise (usr_login_id, usr_data_id) VALUES (?, ?) "
            "RETURNING usr_running_exercise_id");
        const QUuid receipt = QUuid::createUuid();
        const qint64 first = m_conn->insertOnce(receipt, sql, {7, 8});
        QVERIFY(first > 0);
        // The same write sent again, on this or on a new connection.
        QCOMPARE(m_conn->insertOnce(receipt, sql, {7, 8}), first);
        // After closing, the repeat runs in a new session, so the receipt must have been committed
        // and not just be known to the old one.
        m_conn->close();
        QCOMPARE(m_conn->insertOnce(receipt, sql, {7, 8}), first);
        // The same values under a new receipt are a new write and get a row of their own.
        const qint64 second = m_conn->insertOnce(QUuid::createUuid(), sql, {7, 8});
        QVERIFY(second != first);

        const Rows rows =
            m_db->query(QStringLiteral("SELECT count(*) AS n FROM usr_running_exercise"));
        // Four calls with two different receipts leave two rows.
        QCOMPARE(rows.integer(QStringLiteral("n")), 2);
        const Rows receipts = m_db->query(
            QStringLiteral("SELECT row_id, written_at FROM write_receipt WHERE receipt = ?"),
            {receipt});
        QCOMPARE(receipts.count(), 1);
        QCOMPARE(receipts.value(QStringLiteral("row_id")).toLongLong(), first);
        QVERIFY(receipts.dateTime(QStringLiteral("written_at")).isValid());
    }

    // The row and its receipt stand or fall together, so that a write which failed can be tried
    // again under the same receipt.
    void insertOnceKeepsNothingOfARefusedRow()
    {
        const QUuid receipt = QUuid::createUuid();
        // The server accepts the text of the statement and fails when it computes 1 / 0, so the
        // error comes while the insert is already running.
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            m_conn->insertOnce(receipt,
                               QStringLiteral("INSERT INTO usr_running_login (usr_login_id) "
                                              "VALUES (?::int / 0) RETURNING usr_running_login_id"),
                               {1}));
        QCOMPARE(m_db->query(QStringLiteral("SELECT count(*) AS n FROM write_receipt"))
                     .integer(QStringLiteral("n")),
                 0);
        // An UPDATE without RETURNING yields no row id to keep beside the receipt, so insertOnce()
        // must refuse it.
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            m_conn->insertOnce(receipt, QStringLiteral("UPDATE usr_data SET active = true"), {}));
    }

    // The two ages lie on either side of 400 days: the receipt of 401 days must go and the one of
    // 399 days must stay.
    void oldReceiptsArePruned()
    {
        const QString sql = QStringLiteral("INSERT INTO usr_running_login (usr_login_id) VALUES "
                                           "(?) RETURNING usr_running_login_id");
        m_db->run(QStringLiteral(
            "INSERT INTO write_receipt (receipt, row_id, written_at) VALUES "
            "('00000000-0000-4000-8000-000000000001', 1, now() - interval '401 days'), "
            "('00000000-0000-4000-8000-000000000002', 2, now() - interval '399 days')"));
        // As the owner: the pupils' login would need a pupil's claim for this row.
        Database fresh(QStringLiteral("pruning"));
        fresh.setParams(m_db->ownerParams());
        // This is the first insertOnce() on this Database, and the old receipt must be gone by the
        // time it returns.
        fresh.insertOnce(QUuid::createUuid(), sql, {1});
        const Rows left =
            m_db->query(QStringLiteral("SELECT row_id FROM write_receipt ORDER BY written_at"));
        // Left are the receipt of 399 days and the one just written. The older comes first, so the
        // row id read next is 2.
        QCOMPARE(left.count(), 2);
        QCOMPARE(left.integer(QStringLiteral("row_id")), 2);
    }

    // Reading never throws for a missing value: NULL, an unknown column and a result without rows
    // give empty text, 0, false or an invalid date. Callers who must tell NULL from 0 have to ask
    // for the text or for isNullAt().
    void readsNullAndMissingRowsAsEmpty()
    {
        m_conn->exec(
            QStringLiteral("INSERT INTO usr_running_exercise (usr_login_id) VALUES (NULL)"));
        Rows rows = m_conn->exec(QStringLiteral("SELECT usr_login_id, edit_words, exercise_done, "
                                                "time_out, date_in FROM usr_running_exercise"));
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.text(QStringLiteral("edit_words")), QString()); // not "0"
        QCOMPARE(rows.integer(QStringLiteral("edit_words")), 0);
        QCOMPARE(rows.boolean(QStringLiteral("exercise_done")), false);
        QVERIFY(!rows.dateTime(QStringLiteral("time_out")).isValid());
        QVERIFY(!rows.date(QStringLiteral("date_in")).isValid());
        // A column that is not in the result also reads as empty. A misspelt name therefore shows
        // up as missing data and not as an error.
        QCOMPARE(rows.text(QStringLiteral("no_such_column")), QString());

        const Rows none = m_conn->exec(
            QStringLiteral("SELECT usr_username FROM usr_data WHERE usr_data_id = ?"), {-1});
        QVERIFY(none.isEmpty());
        QCOMPARE(none.text(QStringLiteral("usr_username")), QString());
        QCOMPARE(none.integer(QStringLiteral("usr_data_id")), 0);
    }

    // A long list reads its columns by position straight from the server's text; that
    // must give what the converted values give.
    void readsColumnsByPositionAsConverted_data()
    {
        // The expression is pasted into the SELECT, and value is what the converted read must
        // give, with an invalid QVariant for NULL. The flag number says whether integerAt() is
        // compared as well.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("umlauts") << QStringLiteral("'Grüße ß Äpfel 🙂'::text")
                                 << QVariant(QStringLiteral("Grüße ß Äpfel 🙂"))
                                 << QStringLiteral("Grüße ß Äpfel 🙂") << false;
        // Empty text and NULL must stay apart: this row expects a QString that is empty but not
        // null, the next one a null QString.
        QTest::newRow("empty text") << QStringLiteral("''::varchar") << QVariant(QStringLiteral(""))
                                    << QStringLiteral("") << false;
        QTest::newRow("null text")
            << QStringLiteral("NULL::text") << QVariant() << QString() << false;
        QTest::newRow("null integer")
            << QStringLiteral("NULL::integer") << QVariant() << QString() << true;
        QTest::newRow("smallint") << QStringLiteral("(-3)::smallint") << QVariant(-3)
                                  << QStringLiteral("-3") << true;
        QTest::newRow("integer") << QStringLiteral("2147483647") << QVariant(2147483647)
                                 << QStringLiteral("2147483647") << true;
        // The size of this number is 2^53 + 1, which a double cannot hold. A detour through double
        // would give -9007199254740992 and fail here.
        QTest::newRow("bigint") << QStringLiteral("(-9007199254740993)::bigint")
                                << QVariant(qlonglong(-9007199254740993LL))
                                << QStringLiteral("-9007199254740993") << true;
        QTest::newRow("date") << QStringLiteral("'2024-02-29'::date")
                              << QVariant(QDate(2024, 2, 29)) << QStringLiteral("2024-02-29")
                              << false;
        // 1.25 is exact in binary, so the converted double can be compared for equality.
        QTest::newRow("numeric") << QStringLiteral("1.25::numeric") << QVariant(1.25)
                                 << QStringLiteral("1.25") << false;
    }

    void readsColumnsByPositionAsConverted()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(bool, number);
        // The value between two text columns, over two rows, so that no column or row
        // is read in place of another.
        Rows rows = m_conn->exec(QStringLiteral("SELECT 'vor' AS a, ") + expression +
                                 QStringLiteral(" AS v, n AS b FROM generate_series(1, 2) n"));
        QCOMPARE(rows.count(), 2);
        // There is no call to first(): a new result already stands on its first row. The counter
        // starts at 1 like generate_series, so it equals column b in each row.
        for (qint64 row = 1; !rows.atEnd(); rows.next(), ++row) {
            QCOMPARE(rows.valueAt(1), value);
            // The column is called v in the statement, so asking for V shows that names are found
            // whatever their case.
            QCOMPARE(rows.value(QStringLiteral("V")), value);
            QCOMPARE(rows.isNullAt(1), !value.isValid());
            QCOMPARE(rows.textAt(1), text);
            // QString treats null and empty text as equal, so the line above would let a NULL pass
            // as "". This one tells them apart.
            QCOMPARE(rows.textAt(1).isNull(), text.isNull());
            if (number)
                QCOMPARE(rows.integerAt(1), value.toLongLong());
            QCOMPARE(rows.textAt(0), QStringLiteral("vor"));
            QCOMPARE(rows.integerAt(2), row);
        }
        // Past the last row, and beside the columns, there is nothing.
        QVERIFY(rows.isNullAt(1));
        QCOMPARE(rows.textAt(0), QString());
        // Back on a real row, so that the empty answers below come from the column index alone.
        // Valid positions are 0 to 2.
        rows.first();
        QVERIFY(rows.isNullAt(3) && rows.isNullAt(-1));
        QCOMPARE(rows.integerAt(3), 0);
    }

    void writesLocalTimesAsTheyAre_data()
    {
        QTest::addColumn<int>("offsetShift");
        QTest::newRow("local time") << 0;
        // The same instant held with another UTC offset is still stored as local time.
        QTest::newRow("foreign offset") << 7200;
    }

    void writesLocalTimesAsTheyAre()
    {
        QFETCH(int, offsetShift);
        const QDateTime now = QDateTime::currentDateTime();
        // The shift is in seconds. With 7200, 10:00 at +01:00 is bound as 12:00 at +03:00, the
        // same instant, and the column must still hold 10:00.
        const QDateTime bound =
            offsetShift == 0 ? now : now.toOffsetFromUtc(now.offsetFromUtc() + offsetShift);
        const Rows inserted =
            m_conn->exec(QStringLiteral("INSERT INTO usr_running_exercise (usr_login_id, time_in, "
                                        "date_in) VALUES (0, ?, ?) "
                                        "RETURNING time_in, date_in"),
                         {bound, now});
        // The first 23 characters reach as far as the milliseconds: 10 for the date, the T, 8 for
        // the time, the dot and 3 digits. An offset after them would be cut, since the column is
        // read back without one.
        QCOMPARE(inserted.dateTime(QStringLiteral("time_in")).toString(Qt::ISODateWithMs),
                 now.toString(Qt::ISODateWithMs).left(23));
        QCOMPARE(inserted.date(QStringLiteral("date_in")), now.date());
    }

    void walksRowsInOrder()
    {
        for (int i = 1; i <= 3; ++i)
            m_conn->exec(
                QStringLiteral(
                    "INSERT INTO usr_running_login (usr_login_id, exercise_level) VALUES (?, ?)"),
                {i, i * 10});
        Rows rows = m_conn->exec(
            QStringLiteral("SELECT exercise_level FROM usr_running_login ORDER BY usr_login_id"));
        QList<int> seen;
        for (rows.first(); !rows.atEnd(); rows.next())
            seen << rows.integer(QStringLiteral("exercise_level"));
        // The extra parentheses keep the commas of the list from being taken as separators between
        // macro arguments.
        QCOMPARE(seen, (QList<int>{10, 20, 30}));
        // The loop has run past the end, and last() must still find its way back to a row.
        rows.last();
        QCOMPARE(rows.integer(QStringLiteral("exercise_level")), 30);
    }

    void statementErrorsCarryTheServerText()
    {
        try {
            m_conn->exec(QStringLiteral("SELECT * FROM no_such_table"));
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("no_such_table")),
                     qPrintable(e.message()));
        }
        // The connection stays usable.
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT 1 AS one")).integer(QStringLiteral("one")), 1);
    }

    // The session is ended from outside through m_db, and exec() must then open a new one without
    // the caller noticing. The backend's process id tells the two sessions apart.
    void recoversWhenTheServerDropsTheConnection()
    {
        const QString sql =
            QStringLiteral("SELECT count(*) AS n FROM usr_data WHERE usr_username = ?");
        // Run once beforehand, so that the statement is already prepared in the session that is
        // about to end.
        QCOMPARE(m_conn->exec(sql, {QStringLiteral("x")}).integer(QStringLiteral("n")), 0);
        const int pid = m_conn->exec(QStringLiteral("SELECT pg_backend_pid() AS pid"))
                            .integer(QStringLiteral("pid"));
        m_db->query(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        // pg_terminate_backend only sends a signal. Without waiting for the process to disappear,
        // the next statement could still reach the old session.
        QTRY_VERIFY(
            m_db->query(QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity WHERE pid = ?"),
                        {pid})
                .integer(QStringLiteral("n")) == 0);
        // The prepared statement died with the session; the next use prepares it again.
        QCOMPARE(m_conn->exec(sql, {QStringLiteral("x")}).integer(QStringLiteral("n")), 0);
        // A different process id proves that the answers came from a new session and that the old
        // one did not survive.
        QVERIFY(m_conn->exec(QStringLiteral("SELECT pg_backend_pid() AS pid"))
                    .integer(QStringLiteral("pid")) != pid);
    }

    void refusedConnectionIsAConnectionError()
    {
        // Listening for a moment lets the system pick a free port. Once the probe is closed
        // nothing listens there, so connecting is refused at once instead of timing out.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        ConnectionParams params = m_db->params();
        params.port = probe.serverPort();
        probe.close();
        Database conn(QStringLiteral("refused"));
        conn.setParams(params);
        QVERIFY_THROWS_EXCEPTION(DbConnectionError, conn.open());
        QVERIFY(!conn.isOpen());
    }

    void silentServerCannotHangAnAttempt()
    {
        // The system completes the TCP handshake for a listening socket by itself, so the link
        // comes up and then stays silent. Only the client's own time limit can end the attempt.
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        ConnectionParams params = m_db->params();
        params.port = silent.serverPort();
        params.connectTimeoutSeconds = 2;
        Database conn(QStringLiteral("silent"));
        conn.setParams(params);
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(DbConnectionError, conn.open());
        // The bound is well above the 2 seconds of the connect limit, so a slow machine does not
        // fail the test, yet an endless wait is told apart.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(DatabaseTest)
#include "test_database.moc"
