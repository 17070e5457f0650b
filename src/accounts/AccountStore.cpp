#include "accounts/AccountStore.h"

#include "accounts/Passwords.h"
#include "store/Database.h"

#include <QDateTime>

Rows AccountStore::accountsNamed(const QString& userName)
{
    return m_db.execRepeatable(
        QStringLiteral("SELECT usr_data_id, usr_username, usr_password, usr_firstname, "
                       "usr_lastname, change_pw FROM usr_data "
                       "WHERE usr_username = ? ORDER BY usr_data_id"),
        {userName});
}

bool AccountStore::nameInUse(const QString& userName)
{
    return !m_db.execRepeatable(
                    QStringLiteral("SELECT usr_data_id FROM usr_data WHERE usr_username = ? "
                                   "AND active = ? AND change_pw = ? LIMIT 1"),
                    {userName, true, false})
                .isEmpty();
}

bool AccountStore::isActive(int usrDataId)
{
    return !m_db.execRepeatable(QStringLiteral("SELECT usr_data_id FROM usr_data "
                                               "WHERE usr_data_id = ? AND active = ?"),
                                {usrDataId, true})
                .isEmpty();
}

void AccountStore::storeCredentials(int usrDataId, const QString& userName, const QString& password)
{
    const QString hash = hashPassword(password);
    m_db.execRepeatable(
        QStringLiteral("UPDATE usr_data SET usr_username = ?, usr_password = ?, active = ?, "
                       "change_pw = ?, last_change = ? WHERE usr_data_id = ?"),
        {userName, hash, true, false, QDateTime::currentDateTime(), usrDataId});
}
