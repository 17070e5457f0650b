// The error log and the small shared text rules.
#include "common/libZorv.h"
#include "core/Text.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QTest>

// The tests share one database, while those that log or query through the error log open a
// Database of their own under a separate connection name. Qt Test runs the slots in the order they
// are declared, and writesOneRow() relies on that: its row count holds only while no earlier test
// has logged an error.
class ErrorLogTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase() { m_db = std::make_unique<TestDatabase>(QStringLiteral("errorlog")); }

    void writesOneRow()
    {
        RecordingMessages messages;
        Database conn(QStringLiteral("log"));
        conn.setParams(m_db->params());
        // One second of slack allows for a stored time with less precision than the clock: started
        // at 12:00:05.700 and cut to 12:00:05, the row still passes against 12:00:04.700.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        SaveQORErrors(conn, QStringLiteral("Sounddatei fehlt: 4711_2"), 100, 1, true);
        const Rows rows =
            m_db->query(QStringLiteral("SELECT error_number, error_description, is_user, user_id, "
                                       "error_time FROM error_report"));
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.integer(QStringLiteral("error_number")), 100);
        QCOMPARE(rows.text(QStringLiteral("error_description")),
                 QStringLiteral("Sounddatei fehlt: 4711_2"));
        QCOMPARE(rows.boolean(QStringLiteral("is_user")), true);
        QCOMPARE(rows.integer(QStringLiteral("user_id")), 1);
        QVERIFY(rows.dateTime(QStringLiteral("error_time")) >= before);
        QVERIFY(messages.shown.isEmpty());
    }

    void missingTableIsReportedOnceAndTheCallerGoesOn()
    {
        m_db->run(QStringLiteral("ALTER TABLE error_report RENAME TO error_report_away"));
        RecordingMessages messages;
        Database conn(QStringLiteral("log2"));
        conn.setParams(m_db->params());
        SaveQORErrors(conn, QStringLiteral("x"), 100, 1, true);
        // The table gets its name back before the first check, because a failing QCOMPARE leaves
        // the function at once and would leave the table renamed.
        m_db->run(QStringLiteral("ALTER TABLE error_report_away RENAME TO error_report"));
        QCOMPARE(messages.shown.size(), 1);
        const QStringList lines = messages.shown.first().text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QStringLiteral("Exception class name = DbError"));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("700 Exception message = ")));
        // Only the table name is looked for, as the rest of the message is the database's own
        // wording.
        QVERIFY(lines.at(1).contains(QStringLiteral("error_report")));
        // The connection still serves the next statement.
        QCOMPARE(conn.exec(QStringLiteral("SELECT 1 AS one")).integer(QStringLiteral("one")), 1);
    }

    void trimsBlanksAndControlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks and controls")
            << QStringLiteral(" \t\r\nab c\x01 ") << QStringLiteral("ab c");
        // QString::trimmed() would strip U+00A0 as well, so it cannot stand in for trimControls().
        QTest::newRow("no-break space is kept")
            << QStringLiteral("\u00a0x\u00a0") << QStringLiteral("\u00a0x\u00a0");
        // QString's comparison treats null and empty as equal, so either result passes here.
        QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void trimsBlanksAndControlCharacters()
    {
        QFETCH(QString, text);
        QTEST(trimControls(text), "trimmed");
    }

    void containsOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<bool>("result");
        QTest::newRow("all allowed") << "abba"
                                     << "ab" << true;
        QTest::newRow("one outside") << "abc"
                                     << "ab" << false;
        // Empty text gives false although no character lies outside the set; a bare loop over the
        // characters would answer true.
        QTest::newRow("empty text") << ""
                                    << "ab" << false;
        // ā is U+0101, so listing it does not help, while ä (U+00E4) and ß (U+00DF) in the next
        // row are accepted.
        QTest::newRow("above U+00FF even when listed") << "aā"
                                                       << "aā" << false;
        QTest::newRow("Latin-1 letters") << "äß"
                                         << "äß" << true;
    }

    void containsOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, allowed);
        QTEST(ContainsOnly(text, allowed), "result");
    }

    void commonDataFolder()
    {
        const QByteArray saved = qgetenv("XDG_DATA_DIRS");
        // The first entry of the list is taken and loses its trailing slash.
        qputenv("XDG_DATA_DIRS", "/srv/share/:/usr/share");
        QCOMPARE(GetSpecialFolder(CSIDL_COMMON_APPDATA), QStringLiteral("/srv/share"));
        qunsetenv("XDG_DATA_DIRS");
        // With the variable unset, the first folder of the XDG default list is expected.
        QCOMPARE(GetSpecialFolder(CSIDL_COMMON_APPDATA), QStringLiteral("/usr/local/share"));
        qputenv("XDG_DATA_DIRS", saved);
    }
};

QTEST_GUILESS_MAIN(ErrorLogTest)
#include "test_error_log.moc"
