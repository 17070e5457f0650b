#pragma once

// The outbox's own pieces, shared by its file handling (OutboxFile.cpp) and its
// queue (Outbox.cpp); nothing outside the outbox includes this.
#include "exercise/Outbox.h"

#include <QString>
#include <sqlite3.h>

namespace outbox {

// Local wall-clock time, as the program writes all its times.
inline const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

} // namespace outbox

// One prepared statement for a block. The outbox keeps each statement prepared once
// per handle and lends it out: a statement in use (nested) is prepared afresh.
class Outbox::Statement
{
public:
    Statement(const Outbox& box, const char* sql) : m_box(box), m_sql(sql)
    {
        m_stmt = box.m_prepared.take(m_sql);
        if (!m_stmt && sqlite3_prepare_v3(box.m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt,
                                          nullptr) != SQLITE_OK)
            box.fail(QStringLiteral("Abfrage"));
    }
    ~Statement()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (m_box.m_prepared.contains(m_sql))
            sqlite3_finalize(m_stmt);
        else
            m_box.m_prepared.insert(m_sql, m_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& bind(int index, const QString& value) { return bind(index, value.toUtf8()); }
    Statement& bind(int index, const QByteArray& utf8)
    {
        check(
            sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_box.fail(QStringLiteral("Schreiben"));
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    sqlite3_stmt* handle() const { return m_stmt; }
    QByteArray bytes(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }

    PracticeRecord record() const
    {
        PracticeRecord r;
        r.seq = integer(0);
        r.kind = PracticeRecord::Kind(integer(1));
        r.receipt = QUuid::fromString(text(2));
        r.attempt = integer(3);
        r.usrLoginId = int(integer(4));
        r.usrDataId = int(integer(5));
        r.exerciseId = int(integer(6));
        r.at = QDateTime::fromString(text(7), outbox::TimeFormat);
        r.editWords = int(integer(8));
        r.wrongCount = int(integer(9));
        r.wordId = int(integer(10));
        r.stage = int(integer(11));
        r.input = text(12);
        r.claim = bytes(13);
        r.queuedAt = QDateTime::fromString(text(14), outbox::TimeFormat);
        return r;
    }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            m_box.fail(QStringLiteral("Abfrage"));
    }

    const Outbox& m_box;
    QByteArray m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};
