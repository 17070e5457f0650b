#pragma once

#include "errors/LtError.h"

#include <QByteArray>

// A statement or the connection failed.
class DbError : public LtError
{
public:
    using LtError::LtError;
    // A refusal by the server, with its SQLSTATE (five characters, e.g. "23505").
    DbError(const QString& message, const QByteArray& sqlState)
        : LtError(message), m_sqlState(sqlState)
    {
    }
    QString className() const override { return QStringLiteral("DbError"); }

    // The server's SQLSTATE; empty when no answer of the server tells why.
    QByteArray sqlState() const { return m_sqlState; }

    // True for a fault that passes by itself, so the same statement may succeed when
    // sent again later: a lost link or deadline, a server that is starting, stopping,
    // out of resources or read-only (a standby), a cancel, a serialisation failure or
    // deadlock, a lock not available. False for a refusal of the data or the rights.
    virtual bool isTemporary() const { return isTemporarySqlState(m_sqlState); }

    static bool isTemporarySqlState(const QByteArray& state)
    {
        if (state.size() != 5)
            return false;
        if (state.startsWith("08") || state.startsWith("53"))
            return true;
        static const char* const passing[] = {"57P01", "57P02", "57P03", "57014",
                                              "40001", "40P01", "25006", "55P03"};
        for (const char* s : passing)
            if (state == s)
                return true;
        return false;
    }

private:
    QByteArray m_sqlState;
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
    bool isTemporary() const override { return true; }
};

// The link was lost, or the deadline passed, after COMMIT had been sent: the server
// may have committed the transaction or rolled it back, and only a look on another
// connection can tell which (SQLSTATE 08007).
class DbCommitUnknownError : public DbConnectionError
{
public:
    using DbConnectionError::DbConnectionError;
    QString className() const override { return QStringLiteral("DbCommitUnknownError"); }
};

// A value holds text that PostgreSQL cannot store (a NUL character, half of a UTF-16
// surrogate pair); refused before anything is sent.
class DbInputError : public DbError
{
public:
    using DbError::DbError;
    QString className() const override { return QStringLiteral("DbInputError"); }
    bool isTemporary() const override { return false; }
};
