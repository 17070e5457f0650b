#pragma once

#include "errors/LtError.h"

// A statement or the connection failed.
class DbError : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("DbError"); }
};

// The server refused the statement (DbError itself), or it never got an answer: the
// subclasses tell why.

// The server could not be reached, the link was lost, or no answer came before the
// deadline. Nothing of the statement is kept unless it is safe to repeat; the same
// write may be tried again later with the same receipt.
class DbConnectionError : public DbError
{
public:
    using DbError::DbError;
    QString className() const override { return QStringLiteral("DbConnectionError"); }
};

// A value holds text that PostgreSQL cannot store (a NUL character, half of a UTF-16
// surrogate pair); refused before anything is sent.
class DbInputError : public DbError
{
public:
    using DbError::DbError;
    QString className() const override { return QStringLiteral("DbInputError"); }
};
