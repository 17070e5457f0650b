#include "store/Rows.h"

QVariant Rows::value(const QString& column) const
{
    if (atEnd())
        return {};
    const QVariant v = m_records.at(m_pos).value(column);
    return v.isNull() ? QVariant() : v;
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
