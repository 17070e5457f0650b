#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

struct pg_result;

// The delivered rows of one statement, with a cursor that starts on the first row.
// They keep the server's answer as it came and read a value only when it is asked
// for, so a long list costs no Qt value per cell.
//
// By name, a column is converted by its type (value, text, integer, ...). Reading a
// NULL column, an unknown column, or any column while there is no current row gives
// the empty value of the type: empty text, 0, false, an invalid date and time.
//
// By position (textAt, integerAt, isNullAt), a column is read straight from the
// answer, for loops over many rows that know the statement's columns.
class Rows
{
public:
    Rows() = default;
    // Takes the answer over; it is freed with the last copy of these rows.
    explicit Rows(pg_result* result);

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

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

    // Whether the column of the current row is NULL (or there is no such value).
    bool isNullAt(int column) const;
    // The column's text as the server sent it; empty for NULL. For a text column this
    // is what valueAt gives as a string.
    QString textAt(int column) const;
    // A whole number column (smallint, integer, bigint); 0 for NULL.
    qint64 integerAt(int column) const;

private:
    // The column's text in the answer, or null for NULL and for no value.
    const char* cell(int column, int* length = nullptr) const;

    std::shared_ptr<pg_result> m_result;
    QStringList m_columns;
    int m_count = 0;
    int m_pos = 0;
};
