#pragma once

#include <QString>
#include <stdexcept>

// Base of every error the program raises itself. The class name is what the
// "Exception class name = " messages show, so each subclass names itself.
class LtError : public std::runtime_error
{
public:
    explicit LtError(const QString& message, const QString& inner = {});

    QString message() const { return m_message; }
    // Text of an underlying error (driver, parser); shown instead of the message when not empty.
    QString inner() const { return m_inner; }
    virtual QString className() const { return QStringLiteral("LtError"); }

private:
    QString m_message;
    QString m_inner;
};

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

// A text could not be converted to the value it should hold (a port, a number).
class ConvertError : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("ConvertError"); }
};

// The configuration file is not readable or not well-formed XML.
class XmlError : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("XmlError"); }
};
