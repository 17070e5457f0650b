/*
 * Translates between Qt values and PostgreSQL's text format in both directions. On the way out,
 * encode picks the text and type by the variant's type, and passes strings and bytes through
 * checkStorable, which throws. On the way back, decode goes by the column's type and reads
 * timestamps by hand. Times are local wall-clock time both ways. Nothing keeps state between
 * calls.
 */
#include "store/PgValues.h"

#include "store/DbError.h"

#include <QDateTime>
#include <QUuid>

namespace PgValues {

namespace {

// Moves the caller's pointer past at most count digits and stops early at any other character;
// with no digit it returns 0 and the pointer stays.
int digits(const char*& p, int count)
{
    int v = 0;
    for (int i = 0; i < count && *p >= '0' && *p <= '9'; ++i, ++p)
        v = v * 10 + (*p - '0');
    return v;
}

// "YYYY-MM-DD HH:MM:SS[.ffffff][+HH[:MM[:SS]]]"; the offset converts to local time.
QDateTime readTimestamp(const char* text, bool withZone)
{
    const char* p = text;
    const int year = digits(p, 4);
    if (*p++ != '-')
        return {}; // infinity, or a year beyond four digits
    const int month = digits(p, 2);
    ++p;
    const int day = digits(p, 2);
    // "-infinity" gets past the first dash check and is turned away here.
    if (*p++ != ' ')
        return {};
    const int hour = digits(p, 2);
    ++p;
    const int minute = digits(p, 2);
    ++p;
    const int second = digits(p, 2);
    qint64 micros = 0;
    if (*p == '.') {
        ++p;
        // Weight of the next digit: ".5" gives 500000, ".123" gives 123000. After six digits it is
        // 0, so further ones add nothing.
        int scale = 100000;
        while (*p >= '0' && *p <= '9') {
            micros += (*p++ - '0') * scale;
            scale /= 10;
        }
    }
    int offset = 0;
    if (*p == '+' || *p == '-') {
        const int sign = *p++ == '-' ? -1 : 1;
        offset = digits(p, 2) * 3600;
        if (*p == ':') {
            ++p;
            offset += digits(p, 2) * 60;
        }
        if (*p == ':') {
            ++p;
            offset += digits(p, 2);
        }
        // The sign covers minutes and seconds too: "-03:30" gives -(10800 + 1800) = -12600.
        offset *= sign;
    }
    if (*p != '\0')
        return {}; // BC dates
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (withZone) {
        // Rounds to the nearest millisecond; 999500 microseconds become 1000 ms, which addMSecs
        // carries into the next second.
        return QDateTime(date, time, Qt::OffsetFromUTC, offset)
            .addMSecs((micros + 500) / 1000)
            .toLocalTime();
    }
    return QDateTime(date, time).addMSecs((micros + 500) / 1000);
}

} // namespace

void checkStorable(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == 0)
            throw DbInputError(QStringLiteral("Der Text enthält ein Nullzeichen (U+0000), das die "
                                              "Datenbank nicht speichern kann"),
                               QByteArrayLiteral("22021"));
        // A whole pair is stepped over, so a surrogate that reaches the next branch has no
        // partner.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            throw DbInputError(QStringLiteral("Der Text enthält ein ungültiges Zeichen (ein halbes "
                                              "UTF-16-Ersatzzeichenpaar), "
                                              "das die Datenbank nicht speichern kann"),
                               QByteArrayLiteral("22021"));
        }
    }
}

Param encode(const QVariant& value)
{
    // In Qt 6 a variant holding a null QString is not null itself; it goes on as empty text.
    if (!value.isValid() || value.isNull())
        return {{}, Unknown, true};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {value.toBool() ? "t" : "f", Bool};
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return {QByteArray::number(value.toInt()), Int4};
    // Int8 because an unsigned value such as 3000000000 exceeds int4.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return {QByteArray::number(value.toLongLong()), Int8};
    // Unsigned 64-bit values can exceed int8's 9223372036854775807, hence numeric.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return {QByteArray::number(value.toULongLong()), Numeric};
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits bring every finite double back unchanged.
        return {QByteArray::number(value.toDouble(), 'g', 17), Float8};
    case QMetaType::QDateTime:
        // The program writes its times as local wall-clock time, whatever offset a
        // value carries.
        return {value.toDateTime()
                    .toLocalTime()
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                    .toLatin1()};
    case QMetaType::QDate:
        return {value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1()};
    case QMetaType::QTime:
        return {value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1()};
    case QMetaType::QUuid:
        return {value.toUuid().toByteArray(QUuid::WithoutBraces), Uuid};
    default: {
        const QString text = value.typeId() == QMetaType::QByteArray
                                 ? QString::fromUtf8(value.toByteArray())
                                 : value.toString();
        // Must come before toUtf8, which would silently replace a half pair.
        checkStorable(text);
        return {text.toUtf8()};
    }
    }
}

// The text must end in a NUL, since the timestamp reader ignores length. SQL NULL has no form
// here; the caller settles it first.
QVariant decode(const char* text, int length, quint32 type)
{
    switch (type) {
    case Bool:
        return text[0] == 't';
    case Int2:
    case Int4:
        return QByteArray::fromRawData(text, length).toInt();
    case Int8:
    case Oid:
        return QByteArray::fromRawData(text, length).toLongLong();
    case Float4:
    case Float8:
    // As a double, a numeric is exact only for whole numbers up to 2^53 and some fractions.
    case Numeric:
        return QByteArray::fromRawData(text, length).toDouble();
    case Date:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case Time:
        return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs);
    case Timestamp:
        return readTimestamp(text, false);
    case TimestampTz:
        return readTimestamp(text, true);
    default:
        return QString::fromUtf8(text, length);
    }
}

} // namespace PgValues
