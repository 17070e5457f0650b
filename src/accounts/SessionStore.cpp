/*
 * Keeps the login history and related lookups as SQL statements run through one Database.
 * insertLogin opens a history row and returns its key, which recordClaim and recordLogout then
 * take. closeNotedLogin closes such a row from a note instead, even when the note holds no key.
 */
#include "accounts/SessionStore.h"

#include "store/Database.h"

#include <QUuid>

Rows SessionStore::newerVersions(const QString& programName, int version)
{
    // The CASE lets only whole numbers reach the cast: ' +12 ' becomes 12 and is listed for
    // version 11, while '1.2' yields NULL, which is not greater than anything, so its row drops
    // out. The cast is to numeric so that a long run of digits cannot overflow an integer.
    return m_db.execRepeatable(
        QStringLiteral("SELECT version_id, necessary, download FROM version "
                       "WHERE prg_name = ? AND active = ? "
                       "AND (CASE WHEN version::text ~ '^[[:space:]]*[+-]{0,1}[0-9]+[[:space:]]*$' "
                       "THEN substring(version::text from '[+-]{0,1}[0-9]+')::numeric END) > ? "
                       "ORDER BY version_id DESC"),
        {programName, true, version});
}

Rows SessionStore::newestLoginToday(int usrDataId)
{
    return m_db.execRepeatable(
        QStringLiteral("SELECT login_time, logout_time FROM usr_login_history "
                       "WHERE usr_data_id = ? AND login_date = CURRENT_DATE "
                       "ORDER BY usr_login_id DESC LIMIT 1"),
        {usrDataId});
}

// The note's key is bound twice: key 57 admits only row 57, while key 0 makes the last condition
// true and leaves the choice to account, date and time.
void SessionStore::closeNotedLogin(const LoginNote::Entry& noted, const QDateTime& now)
{
    // The account and the login time name the row even before its key was known.
    m_db.execRepeatable(QStringLiteral("UPDATE usr_login_history SET login_attempt = ?, "
                                       "logout_time = ?, active = ? "
                                       "WHERE usr_data_id = ? AND login_date = ? "
                                       "AND login_time = ? AND logout_time IS NULL "
                                       "AND (usr_login_id = ? OR ? = 0)"),
                        {1, now, false, noted.usrDataId, noted.loginTime.date(), noted.loginTime,
                         noted.usrLoginId, noted.usrLoginId});
}

int SessionStore::insertLogin(int usrDataId, const QDateTime& loginTime, const QString& address)
{
    // The date is taken from loginTime itself, because closeNotedLogin looks for both the date and
    // the time of the same moment.
    return int(m_db.insertOnce(QUuid::createUuid(),
                               QStringLiteral("INSERT INTO usr_login_history "
                                              "(login_time, login_date, usr_data_id, active, "
                                              "ip_adress) VALUES (?, ?, ?, ?, ?) "
                                              "RETURNING usr_login_id"),
                               {loginTime, loginTime.date(), usrDataId, true, address}));
}

QByteArray SessionStore::recordClaim(int usrLoginId)
{
    return m_db.execRepeatable(QStringLiteral("SELECT lt_record_claim(?) AS claim"), {usrLoginId})
        .text(QStringLiteral("claim"))
        .toLatin1();
}

void SessionStore::recordLogout(int usrLoginId, int usrDataId, const QDateTime& now)
{
    // The key alone picks the row; usr_data_id is written here, not compared.
    m_db.execRepeatable(QStringLiteral("UPDATE usr_login_history SET login_attempt = ?, "
                                       "usr_data_id = ?, logout_time = ?, active = ? "
                                       "WHERE usr_login_id = ?"),
                        {1, usrDataId, now, false, usrLoginId});
}

QString SessionStore::verifiedAddress(const QString& verificationId)
{
    const Rows row = m_db.execRepeatable(QStringLiteral("SELECT veryfi_ip FROM lt_veryfi_ip(?)"),
                                         {verificationId});
    return row.text(QStringLiteral("veryfi_ip"));
}
