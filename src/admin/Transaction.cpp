#include "admin/Transaction.h"

#include "store/Database.h"
#include "store/DbError.h"
#include "store/SocketWait.h"

#include <QDeadlineTimer>
#include <QUuid>

namespace {

// How long the check after a lost answer to COMMIT may look for the outcome.
constexpr int CheckSeconds = 30;
constexpr int CheckPauseMs = 300;

const QString NotStoredText = QStringLiteral(
    "Die Verbindung zur Datenbank brach beim Speichern ab. Eine Prüfung auf einer neuen "
    "Verbindung ergab: Der Server hat die Änderung zurückgenommen.");
const QString UnknownText = QStringLiteral(
    "Die Verbindung zur Datenbank brach beim Speichern ab, und auch eine Prüfung auf einer "
    "neuen Verbindung konnte nicht klären, ob die Änderung gespeichert wurde. Bitte später "
    "nachsehen, bevor der Befehl wiederholt wird; die erzeugten Dateien bleiben erhalten.");

} // namespace

Transaction::Transaction(Database& db)
    : m_db(db), m_token(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_db.exec(QStringLiteral("BEGIN"));
    try {
        // A lock held by another administration run is waited for, but not for ever.
        const Rows session =
            m_db.exec(QStringLiteral("SELECT set_config('lingotak.transaction', ?, true), "
                                     "set_config('lock_timeout', '30s', true), "
                                     "pg_current_xact_id()::text AS xact, pg_backend_pid() AS pid, "
                                     "(SELECT backend_start::text FROM pg_stat_activity "
                                     " WHERE pid = pg_backend_pid()) AS started"),
                      {m_token});
        m_xact = session.text(QStringLiteral("xact"));
        m_pid = session.integer(QStringLiteral("pid"));
        m_sessionStart = session.text(QStringLiteral("started"));
        m_db.exec(QStringLiteral("INSERT INTO admin_commit_token (token) SELECT ?::uuid WHERE ") +
                      guard(),
                  {m_token, m_token});
        // Tokens only serve the check right after their transaction.
        m_db.exec(QStringLiteral(
            "DELETE FROM admin_commit_token WHERE made_at < now() - interval '30 days'"));
    } catch (...) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_db.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // The transaction ends with its connection anyway.
    }
}

void Transaction::lock(Lock which)
{
    m_db.exec(QStringLiteral("SELECT name FROM lt_admin_lock WHERE name = ? FOR UPDATE"),
              {which == Lock::Code ? QStringLiteral("code") : QStringLiteral("account")});
}

QString Transaction::guard()
{
    return QStringLiteral("current_setting('lingotak.transaction', true) = ?");
}

int Transaction::write(const QString& sql, QVariantList values)
{
    values.append(m_token);
    const Rows rows = m_db.exec(sql, values);
    if (!rows.isEmpty())
        return rows.integer(QStringLiteral("id"));
    throw DbError(QStringLiteral("Die Verbindung zur Datenbank brach während des Schreibens ab; "
                                 "es wurde nichts gespeichert."),
                  QByteArrayLiteral("08006"));
}

void Transaction::commit()
{
    m_done = true; // a failed COMMIT has ended the transaction as well
    try {
        m_db.exec(QStringLiteral("COMMIT"));
        return;
    } catch (const DbCommitUnknownError&) {
        m_answerLost = true;
    }
    switch (lookForToken()) {
    case Outcome::Stored:
        return;
    case Outcome::NotStored:
        throw DbError(NotStoredText, QByteArrayLiteral("40000"));
    case Outcome::Unknown:
        break;
    }
    throw DbCommitUnknownError(UnknownText, QByteArrayLiteral("08007"));
}

Transaction::Outcome Transaction::lookForToken() const
{
    Database fresh(QStringLiteral("lingotak-admin-check"));
    fresh.setParams(m_db.params());
    const QDeadlineTimer limit(CheckSeconds * 1000);
    bool endedOldSession = false;
    for (;;) {
        try {
            const Rows found = fresh.execRepeatable(
                QStringLiteral("SELECT EXISTS (SELECT 1 FROM admin_commit_token WHERE token = "
                               "?::uuid) AS stored, pg_xact_status(?::xid8) AS state"),
                {m_token, m_xact});
            if (found.boolean(QStringLiteral("stored")))
                return Outcome::Stored;
            const QString state = found.text(QStringLiteral("state"));
            if (state == QStringLiteral("aborted"))
                return Outcome::NotStored;
            if (state == QStringLiteral("committed"))
                return Outcome::Stored; // cannot be without the token; believed all the same
            // Still open: the old session waits for a COMMIT that may yet arrive. Ended
            // now, it can no longer store anything, and the server says which way it went.
            if (!endedOldSession && m_pid > 0) {
                fresh.exec(
                    QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM "
                                   "pg_stat_activity WHERE pid = ? AND backend_start::text = ?"),
                    {m_pid, m_sessionStart});
                endedOldSession = true;
                continue;
            }
        } catch (const DbError&) {
            // The server is not back yet; it is asked again until the limit.
        }
        if (limit.remainingTime() <= CheckPauseMs)
            return Outcome::Unknown;
        idleUntil(QDeadlineTimer(CheckPauseMs));
    }
}
