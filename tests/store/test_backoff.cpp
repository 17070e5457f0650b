// The pauses before trying again grow to their longest and are spread at random, so
// that clients that failed together come back apart.
#include "store/Backoff.h"

#include <QSet>
#include <QTest>

class BackoffTest : public QObject
{
    Q_OBJECT

private slots:
    void pausesGrowAndSpread_data()
    {
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<int>("longestMs");
        QTest::newRow("retries of a statement") << 50 << 1000;
        QTest::newRow("connecting again") << 100 << 3000;
    }

    void pausesGrowAndSpread()
    {
        QFETCH(int, firstMs);
        QFETCH(int, longestMs);
        QSet<int> firstPauses;
        for (int client = 0; client < 50; ++client) {
            Backoff backoff(firstMs, longestMs);
            int step = firstMs;
            for (int attempt = 0; attempt < 10; ++attempt) {
                const int pause = backoff.next();
                QVERIFY2(pause >= step / 2 && pause <= step,
                         qPrintable(QStringLiteral("%1 of %2").arg(pause).arg(step)));
                if (attempt == 0)
                    firstPauses.insert(pause);
                step = qMin(step * 2, longestMs);
            }
            backoff.reset();
            QVERIFY(backoff.next() <= firstMs);
        }
        // Fifty clients do not all pause alike.
        QVERIFY(firstPauses.size() > 5);
    }
};

QTEST_GUILESS_MAIN(BackoffTest)
#include "test_backoff.moc"
