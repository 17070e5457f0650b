// Placeholders and first words, read from the statement's text alone.
#include "store/SqlText.h"

#include <QTest>

// Checks three readings of a statement: its placeholders, its first word with what that word does
// to a transaction, and whether it has to run outside a transaction block.
class SqlTextTest : public QObject
{
    Q_OBJECT

private slots:
    void numbersPlaceholdersOutsideQuotesAndComments_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("numbered");
        QTest::addColumn<int>("count");
        // Without placeholders the text comes back unchanged and the count is 0.
        QTest::newRow("none") << "SELECT 1"
                              << "SELECT 1" << 0;
        QTest::newRow("in order") << "SELECT ?, ? FROM t WHERE a = ?"
                                  << "SELECT $1, $2 FROM t WHERE a = $3" << 3;
        QTest::newRow("literal") << "SELECT '?', ?"
                                 << "SELECT '?', $1" << 1;
        // The doubled quote stands for one quote character, so the literal runs on past the first
        // question mark.
        QTest::newRow("doubled quote in literal") << "SELECT 'it''s ?', ?"
                                                  << "SELECT 'it''s ?', $1" << 1;
        // The SQL reads E'\'?', ? once C++ has removed its own escapes. In an E literal the
        // backslash protects the quote, so the literal ends only after the first question mark.
        QTest::newRow("backslash in E literal") << "SELECT E'\\'?', ?"
                                                << "SELECT E'\\'?', $1" << 1;
        // Here the SQL is '\', ? and the backslash is an ordinary character. Treating it as an
        // escape would swallow the placeholder and give a count of 0.
        QTest::newRow("backslash in plain literal ends it") << "SELECT '\\', ?"
                                                            << "SELECT '\\', $1" << 1;
        QTest::newRow("quoted name") << "SELECT 1 AS \"?\", ?"
                                     << "SELECT 1 AS \"?\", $1" << 1;
        // The comment ends at the newline, so the question mark after it is counted as $2.
        QTest::newRow("line comment") << "SELECT ? -- ?\n, ?"
                                      << "SELECT $1 -- ?\n, $2" << 2;
        QTest::newRow("nested block comment") << "SELECT /* ? /* ? */ ? */ ?"
                                              << "SELECT /* ? /* ? */ ? */ $1" << 1;
        // A dollar quote closes only at its own tag, $$ for the first and $q$ for the second.
        QTest::newRow("dollar quote") << "SELECT $$?$$, $q$ ? $q$, ?"
                                      << "SELECT $$?$$, $q$ ? $q$, $1" << 1;
        // A number already written is neither shifted nor counted, so both places end up naming $1
        // and the count is 1.
        QTest::newRow("numbered parameter stays") << "SELECT $1, ?"
                                                  << "SELECT $1, $1" << 1;
        // An unclosed literal extends to the end of the text and raises no error here; its
        // question mark stays as it is.
        QTest::newRow("unclosed literal") << "SELECT '?"
                                          << "SELECT '?" << 0;
        QTest::newRow("umlauts") << "SELECT 'Grüße', ?"
                                 << "SELECT 'Grüße', $1" << 1;
    }

    void numbersPlaceholdersOutsideQuotesAndComments()
    {
        QFETCH(QString, sql);
        QFETCH(QString, numbered);
        QFETCH(int, count);
        const SqlText::Numbered result = SqlText::numberPlaceholders(sql);
        // The numbered SQL is held as UTF-8 bytes, so it is decoded before the comparison.
        QCOMPARE(QString::fromUtf8(result.sql), numbered);
        QCOMPARE(result.placeholders, count);
    }

    void findsTheFirstWord_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("commits");
        QTest::addColumn<bool>("aborts");
        QTest::newRow("select") << "select 1"
                                << "SELECT" << false << false << false;
        // Blanks, both kinds of comment and an opening parenthesis are skipped before the word is
        // read.
        QTest::newRow("blanks and comments first") << "  -- note\n /* x */ (SELECT 1)"
                                                   << "SELECT" << false << false << false;
        QTest::newRow("begin") << "BEGIN"
                               << "BEGIN" << true << false << false;
        QTest::newRow("start transaction") << "start transaction isolation level serializable"
                                           << "START" << true << false << false;
        // The semicolon does not belong to the word.
        QTest::newRow("commit") << "COMMIT;"
                                << "COMMIT" << false << true << false;
        QTest::newRow("end") << "end"
                             << "END" << false << true << false;
        QTest::newRow("rollback") << "ROLLBACK"
                                  << "ROLLBACK" << false << false << true;
        QTest::newRow("abort") << "abort"
                               << "ABORT" << false << false << true;
        QTest::newRow("insert") << "INSERT INTO t VALUES (1)"
                                << "INSERT" << false << false << false;
        QTest::newRow("empty") << ""
                               << "" << false << false << false;
    }

    void findsTheFirstWord()
    {
        QFETCH(QString, sql);
        QFETCH(QString, keyword);
        QFETCH(bool, opens);
        QFETCH(bool, commits);
        QFETCH(bool, aborts);
        const QString word = SqlText::leadingKeyword(sql);
        QCOMPARE(word, keyword);
        // The three questions receive only the upper-case word returned above, not the statement,
        // so START alone already counts as opening.
        QCOMPARE(SqlText::opensTransaction(word), opens);
        QCOMPARE(SqlText::commitsTransaction(word), commits);
        QCOMPARE(SqlText::abortsTransaction(word), aborts);
    }

    // Statements the server refuses inside a transaction block go without settings.
    void tellsWhatStandsAlone_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("alone");
        // Lower case and repeated blanks between the words must not hide the match.
        QTest::newRow("create database") << "  create  database \"lt_x\"" << true;
        QTest::newRow("drop database") << "DROP DATABASE IF EXISTS x WITH (FORCE)" << true;
        QTest::newRow("vacuum") << "VACUUM ANALYZE usr_data" << true;
        QTest::newRow("index concurrently") << "CREATE INDEX CONCURRENTLY i ON t (a)" << true;
        // The phrase inside a literal must not count, as this statement is an ordinary read.
        QTest::newRow("a read") << "SELECT 'create database' AS text" << false;
        // The word database is a table's name here; only its place directly after CREATE or DROP
        // matters in these rows.
        QTest::newRow("a table") << "CREATE TABLE database (x int)" << false;
        QTest::newRow("an insert") << "INSERT INTO usr_data (usr_data_id) VALUES (1)" << false;
    }

    void tellsWhatStandsAlone()
    {
        QFETCH(QString, sql);
        QFETCH(bool, alone);
        QCOMPARE(SqlText::standsAlone(sql), alone);
    }
};

QTEST_GUILESS_MAIN(SqlTextTest)
#include "test_sql_text.moc"
