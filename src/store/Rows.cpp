/*
 * Holds one libpq answer and turns single cells into Qt values only when they are asked for. The
 * readers by name go through value, which finds the column and hands its position to valueAt;
 * valueAt and the readers by position all fetch their text through cell, the one place that checks
 * the cursor, the column and NULL.
 */
#include "store/Rows.h"

#include "store/PgValues.h"

#include <charconv>
#include <libpq-fe.h>

Rows::Rows(pg_result* result) : m_result(result, PQclear)
{
    // Without an answer the count stays 0 and no column is named, so cell returns before it
    // reaches libpq.
    if (!result)
        return;
    m_count = PQntuples(result);
    const int fields = PQnfields(result);
    m_columns.reserve(fields);
    for (int f = 0; f < fields; ++f)
        m_columns.append(QString::fromUtf8(PQfname(result, f)));
}

const char* Rows::cell(int column, int* length) const
{
    // The order matters: libpq is asked about NULL only once row and column are known to lie
    // inside the answer.
    if (atEnd() || m_pos < 0 || column < 0 || column >= m_columns.size() ||
        PQgetisnull(m_result.get(), m_pos, column))
        return nullptr;
    if (length)
        *length = PQgetlength(m_result.get(), m_pos, column);
    return PQgetvalue(m_result.get(), m_pos, column);
}

QVariant Rows::valueAt(int column) const
{
    int length = 0;
    const char* text = cell(column, &length);
    if (!text)
        return {};
    return PgValues::decode(text, length, PQftype(m_result.get(), column));
}

bool Rows::isNullAt(int column) const
{
    return !cell(column);
}

QString Rows::textAt(int column) const
{
    int length = 0;
    const char* text = cell(column, &length);
    return text ? QString::fromUtf8(text, length) : QString();
}

qint64 Rows::integerAt(int column) const
{
    int length = 0;
    const char* text = cell(column, &length);
    qint64 v = 0;
    // Takes the leading digits only: "42" gives 42, while text that is no number, or is too large
    // for 64 bits, leaves 0.
    if (text)
        std::from_chars(text, text + length, v);
    return v;
}

QVariant Rows::value(const QString& column) const
{
    // Unquoted column names come back in lower case; callers may write them either way.
    for (int i = 0; i < m_columns.size(); ++i) {
        // When two columns share a name, the first one wins.
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return valueAt(i);
    }
    return {};
}

QString Rows::text(const QString& column) const
{
    const QVariant v = value(column);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

int Rows::integer(const QString& column) const
{
    return value(column).toInt();
}

bool Rows::boolean(const QString& column) const
{
    return value(column).toBool();
}

QDateTime Rows::dateTime(const QString& column) const
{
    return value(column).toDateTime();
}

QDate Rows::date(const QString& column) const
{
    return value(column).toDate();
}
