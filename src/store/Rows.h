#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// The delivered rows of one statement, copied out of the driver, with a cursor
// that starts on the first row. Reading a NULL column, an unknown column, or any
// column while there is no current row gives the empty value of the type:
// empty text, 0, false, an invalid date and time.
class Rows
{
public:
    Rows() = default;
    explicit Rows(QList<QSqlRecord> records) : m_records(std::move(records)) {}

    int count() const { return int(m_records.size()); }
    bool isEmpty() const { return m_records.isEmpty(); }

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

private:
    QList<QSqlRecord> m_records;
    int m_pos = 0;
};
