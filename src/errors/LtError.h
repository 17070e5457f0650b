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
