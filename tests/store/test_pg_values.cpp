// Qt values to PostgreSQL's text format and back, without a server.
#include "store/DbError.h"
#include "store/PgValues.h"

#include <QTest>
#include <QTimeZone>
#include <QUuid>

// Each test slot runs once per row of the _data slot that shares its name. Encoding and decoding
// are compared with fixed text and values rather than with each other, so a mistake made in both
// directions would still show.
class PgValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void encodesByType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("type");
        QTest::addColumn<bool>("null");
        // An invalid variant has no type to name, so it goes out as a null of type 0, which leaves
        // PostgreSQL to infer the type from the statement.
        QTest::newRow("invalid") << QVariant() << QByteArray() << quint32(0) << true;
        QTest::newRow("null text")
            << QVariant(QMetaType::fromType<QString>()) << QByteArray() << quint32(0) << true;
        QTest::newRow("true") << QVariant(true) << QByteArray("t") << quint32(PgValues::Bool)
                              << false;
        QTest::newRow("int") << QVariant(-42) << QByteArray("-42") << quint32(PgValues::Int4)
                             << false;
        // 2^40 does not fit the 32 bits of Int4, so the value has to be announced as Int8.
        QTest::newRow("long long") << QVariant(qint64(1) << 40) << QByteArray("1099511627776")
                                   << quint32(PgValues::Int8) << false;
        // 2^64 - 1 lies above the largest int8, 9223372036854775807, so this type goes out as
        // Numeric and keeps its digits.
        QTest::newRow("unsigned long long")
            << QVariant(quint64(18446744073709551615ULL)) << QByteArray("18446744073709551615")
            << quint32(PgValues::Numeric) << false;
        // Seventeen significant digits are enough to read a double back unchanged, which is why
        // 0.1 shows its binary remainder.
        QTest::newRow("double") << QVariant(0.1) << QByteArray("0.10000000000000001")
                                << quint32(PgValues::Float8) << false;
        QTest::newRow("date") << QVariant(QDate(2026, 2, 3)) << QByteArray("2026-02-03")
                              << quint32(0) << false;
        // Milliseconds are padded to three digits: 7 becomes .007, since .7 would mean 700 ms.
        QTest::newRow("time") << QVariant(QTime(4, 5, 6, 7)) << QByteArray("04:05:06.007")
                              << quint32(0) << false;
        // No offset is written and the type stays 0, so the text carries the clock time alone.
        QTest::newRow("local date-time")
            << QVariant(QDateTime(QDate(2026, 12, 15), QTime(8, 30, 1, 250)))
            << QByteArray("2026-12-15 08:30:01.250") << quint32(0) << false;
        QTest::newRow("uuid") << QVariant(QUuid(
                                     QStringLiteral("{12345678-9abc-4def-8123-456789abcdef}")))
                              << QByteArray("12345678-9abc-4def-8123-456789abcdef")
                              << quint32(PgValues::Uuid) << false;
        QTest::newRow("text") << QVariant(QStringLiteral("Grüße ?"))
                              << QStringLiteral("Grüße ?").toUtf8() << quint32(0) << false;
        QTest::newRow("bytes as text")
            << QVariant(QByteArray("abc")) << QByteArray("abc") << quint32(0) << false;
    }

    void encodesByType()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, text);
        QFETCH(quint32, type);
        QFETCH(bool, null);
        const PgValues::Param p = PgValues::encode(value);
        QCOMPARE(p.text, text);
        QCOMPARE(p.type, type);
        QCOMPARE(p.null, null);
    }

    void refusesTextTheServerCannotStore_data()
    {
        QTest::addColumn<QString>("text");
        // The length is passed because the NUL would otherwise end the string after the a.
        QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3);
        // Half of a surrogate pair is no character and has no valid UTF-8 form.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D));
        QTest::newRow("lone low surrogate") << QStringLiteral("x") + QChar(0xDE42);
    }

    void refusesTextTheServerCannotStore()
    {
        QFETCH(QString, text);
        try {
            PgValues::encode(text);
            QFAIL("no error");
        } catch (const DbInputError& e) {
            // 22021 is PostgreSQL's SQLSTATE for a character outside the encoding's repertoire.
            // The error must not count as temporary, because sending the same text again cannot
            // succeed.
            QCOMPARE(e.sqlState(), QByteArray("22021"));
            QVERIFY(!e.isTemporary());
        }
    }

    void decodesByType_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << QByteArray("f") << quint32(PgValues::Bool) << QVariant(false);
        QTest::newRow("int2") << QByteArray("-7") << quint32(PgValues::Int2) << QVariant(-7);
        // 2^53 + 1 is the first positive whole number a double cannot hold; a detour through
        // double would give 9007199254740992.
        QTest::newRow("int8") << QByteArray("9007199254740993") << quint32(PgValues::Int8)
                              << QVariant(qint64(9007199254740993LL));
        QTest::newRow("numeric") << QByteArray("2.5") << quint32(PgValues::Numeric)
                                 << QVariant(2.5);
        QTest::newRow("date") << QByteArray("2026-12-15") << quint32(PgValues::Date)
                              << QVariant(QDate(2026, 12, 15));
        // .2346 s is 234.6 ms and rounds to 235, where cutting off would give 234.
        QTest::newRow("timestamp, microseconds rounded")
            << QByteArray("2026-12-15 08:30:01.2346") << quint32(PgValues::Timestamp)
            << QVariant(QDateTime(QDate(2026, 12, 15), QTime(8, 30, 1, 235)));
        QTest::newRow("timestamp infinity")
            << QByteArray("infinity") << quint32(PgValues::Timestamp) << QVariant(QDateTime());
        // Dropping the suffix unnoticed would yield a day in 44 AD, so an invalid date-time is
        // expected instead.
        QTest::newRow("timestamp BC") << QByteArray("0044-03-15 12:00:00 BC")
                                      << quint32(PgValues::Timestamp) << QVariant(QDateTime());
        // 10:00 at +02 is 08:00 UTC. The expected value is converted to local time too, so the row
        // holds in whichever zone the test runs.
        QTest::newRow("timestamptz to local time")
            << QByteArray("2026-06-01 10:00:00+02") << quint32(PgValues::TimestampTz)
            << QVariant(QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC).toLocalTime());
        // A negative offset is added, with its minutes and seconds: 10:00:00 + 3:30:15 is 13:30:15
        // UTC.
        QTest::newRow("timestamptz with minutes and seconds")
            << QByteArray("2026-06-01 10:00:00-03:30:15") << quint32(PgValues::TimestampTz)
            << QVariant(QDateTime(QDate(2026, 6, 1), QTime(13, 30, 15), Qt::UTC).toLocalTime());
        QTest::newRow("unknown type as text")
            << QStringLiteral("Grüße").toUtf8() << quint32(25) << QVariant(QStringLiteral("Grüße"));
    }

    void decodesByType()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, type);
        QFETCH(QVariant, value);
        const QVariant decoded = PgValues::decode(text.constData(), int(text.size()), type);
        QCOMPARE(decoded, value);
    }
};

QTEST_GUILESS_MAIN(PgValuesTest)
#include "test_pg_values.moc"
