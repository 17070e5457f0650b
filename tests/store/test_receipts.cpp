// The receipt statements, as text: what a second send of a write is recognised by.
#include "store/Receipts.h"
#include "store/SqlText.h"

#include <QTest>

// Checks the SQL built around an insert and the test that tells a repeated write from other
// refusals.
class ReceiptsTest : public QObject
{
    Q_OBJECT

private slots:
    void wrapsTheInsert_data()
    {
        QTest::addColumn<bool>("prune");
        QTest::newRow("plain") << false;
        QTest::newRow("with pruning") << true;
    }

    void wrapsTheInsert()
    {
        QFETCH(bool, prune);
        const QString insert = QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?) RETURNING t_id");
        const QString sql = Receipts::withReceipt(insert, prune);
        // The caller's insert has to appear unchanged inside the wrapped statement.
        QVERIFY(sql.contains(insert));
        // The insert's own values first, the receipt last.
        QCOMPARE(SqlText::numberPlaceholders(sql).placeholders, 3);
        // The insert uses $1 and $2, so the receipt becomes $3. Placed any earlier, it would shift
        // the caller's values onto the wrong columns.
        QVERIFY(SqlText::numberPlaceholders(sql).sql.contains("SELECT $3, row_id FROM lt_row"));
        QCOMPARE(sql.contains(QStringLiteral("lt_prune_receipts()")), prune);
        QVERIFY(sql.endsWith(prune ? QStringLiteral("FROM lt_row, lt_prune")
                                   : QStringLiteral("FROM lt_row")));
    }

    void knowsAReceiptStoredAlready_data()
    {
        QTest::addColumn<QByteArray>("sqlState");
        QTest::addColumn<QByteArray>("constraint");
        QTest::addColumn<bool>("stored");
        // Both parts must match: the SQLSTATE for a unique violation and the name of the receipt
        // table's key.
        QTest::newRow("the receipt's key")
            << QByteArray("23505") << QByteArray("write_receipt_pkey") << true;
        QTest::newRow("another key of the row")
            << QByteArray("23505") << QByteArray("usr_data_pkey") << false;
        // 23502 is a not-null violation, so the matching constraint name alone must not make the
        // write count as stored.
        QTest::newRow("another refusal")
            << QByteArray("23502") << QByteArray("write_receipt_pkey") << false;
        QTest::newRow("no SQLSTATE") << QByteArray() << QByteArray() << false;
    }

    void knowsAReceiptStoredAlready()
    {
        QFETCH(QByteArray, sqlState);
        QFETCH(QByteArray, constraint);
        // QTEST compares the result with the row's "stored" column, which therefore needs no
        // QFETCH.
        QTEST(Receipts::isStoredAlready(sqlState, constraint), "stored");
    }
};

QTEST_GUILESS_MAIN(ReceiptsTest)
#include "test_receipts.moc"
