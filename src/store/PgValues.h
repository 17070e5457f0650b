#pragma once

#include <QByteArray>
#include <QVariant>

// Qt values to and from PostgreSQL's text format. Pure: no connection involved.
namespace PgValues {

// Type ids of the PostgreSQL catalogue (pg_type) that values are read and sent as.
enum TypeId : quint32
{
    Unknown = 0, // the server infers the type from the statement
    Bool = 16,
    Int8 = 20,
    Int2 = 21,
    Int4 = 23,
    Text = 25,
    Oid = 26,
    Float4 = 700,
    Float8 = 701,
    Date = 1082,
    Time = 1083,
    Timestamp = 1114,
    TimestampTz = 1184,
    Numeric = 1700,
    Uuid = 2950
};

// One bound value as sent.
struct Param
{
    QByteArray text;
    quint32 type = Unknown;
    bool null = false;

    bool operator==(const Param&) const = default;
};

// Throws DbInputError for text the server cannot store (a NUL character, half of a
// UTF-16 surrogate pair), before anything is sent.
Param encode(const QVariant& value);
void checkStorable(const QString& text);

// A column value in the server's text format, by the column's type id.
QVariant decode(const char* text, int length, quint32 type);

} // namespace PgValues
