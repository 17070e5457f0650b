#include "accounts/AccountStore.h"

#include "store/Database.h"

// Both server calls may be repeated after a lost answer: a second password test
// finds the hash the first one may have stored, and a second set-up finds the name
// already on the pupil's own account.
AccountStore::Login AccountStore::login(const QString& userName, const QString& password)
{
    Rows row = m_db.execRepeatable(
        QStringLiteral("SELECT outcome, usr_data_id, usr_firstname, usr_lastname, "
                       "change_pw, claim FROM lt_login(?, ?)"),
        {userName, password});
    Login result;
    const QString outcome = row.text(QStringLiteral("outcome"));
    if (outcome == QLatin1String("admitted"))
        result.outcome = Login::Outcome::Admitted;
    else if (outcome == QLatin1String("wrong_password"))
        result.outcome = Login::Outcome::WrongPassword;
    else
        return result;
    if (result.outcome == Login::Outcome::Admitted) {
        result.usrDataId = row.integer(QStringLiteral("usr_data_id"));
        result.firstName = row.text(QStringLiteral("usr_firstname"));
        result.lastName = row.text(QStringLiteral("usr_lastname"));
        result.awaitingSetUp = row.boolean(QStringLiteral("change_pw"));
        result.claim = row.text(QStringLiteral("claim")).toLatin1();
    }
    return result;
}

AccountStore::SetUp AccountStore::setUp(const QString& userName, const QString& password,
                                        const QDateTime& changedAt)
{
    const QString outcome =
        m_db.execRepeatable(QStringLiteral("SELECT lt_set_up_account(?, ?, ?) AS outcome"),
                            {userName, password, changedAt})
            .text(QStringLiteral("outcome"));
    if (outcome == QLatin1String("saved"))
        return SetUp::Saved;
    if (outcome == QLatin1String("taken"))
        return SetUp::NameTaken;
    return SetUp::Inactive;
}
