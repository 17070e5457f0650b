#include "store/Rows.h"

QVariant Rows::valueAt(int column) const
{
    if (atEnd() || column < 0 || column >= m_rows.at(m_pos).size())
        return {};
    return m_rows.at(m_pos).at(column);
}

QVariant Rows::value(const QString& column) const
{
    // Unquoted column names come back in lower case; callers may write them either way.
    for (int i = 0; i < m_columns.size(); ++i) {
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
