#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The delivered rows of one statement, converted to Qt values by column type, with a
// cursor that starts on the first row. Reading a NULL column, an unknown column, or
// any column while there is no current row gives the empty value of the type:
// empty text, 0, false, an invalid date and time.
class Rows
{
public:
    Rows() = default;
    Rows(QStringList columns, QList<QVariantList> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows))
    {
    }

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    void first() { m_pos = 0; }
    void next() { ++m_pos; }
    void last() { m_pos = isEmpty() ? 0 : count() - 1; }
    bool atEnd() const { return m_pos >= count(); }

    QVariant value(const QString& column) const;
    QString text(const QString& column) const;
    int integer(const QString& column) const;
    bool boolean(const QString& column) const;
    QDateTime dateTime(const QString& column) const;
    QDate date(const QString& column) const;

    // Column of the current row by position; the empty value when there is none.
    QVariant valueAt(int column) const;

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
    int m_pos = 0;
};
