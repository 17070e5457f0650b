#include "accounts/AccountStore.h"

#include "store/Database.h"

#include <memory>

namespace {

// The connection the password work runs on: the program's own, or one made for it
// alone (ConnectionParams::loginDatabase), which lives as long as this and carries
// the same claim.
class PasswordConnection
{
public:
    explicit PasswordConnection(Database& db)
    {
        if (const std::optional<ConnectionParams> params = loginConnection(db.params())) {
            m_own = std::make_unique<Database>(QStringLiteral("login"));
            m_own->setParams(*params);
            m_own->setClaim(db.claim());
        }
        m_db = m_own ? m_own.get() : &db;
    }
    Database& operator*() const { return *m_db; }
    Database* operator->() const { return m_db; }

private:
    std::unique_ptr<Database> m_own;
    Database* m_db = nullptr;
};

} // namespace

// The password test is two calls: the check counts a failure and keeps its outcome
// under a ticket, and the answer hands the outcome out once the check has committed,
// so that no client learns anything from a check it rolls back. A check repeated
// after a lost answer only counts once more; an answer whose own answer was lost is
// not repeated (its ticket is gone), and the login reports the lost link. Both run
// where the password work goes (DBLoginName), so that the costly check never holds
// a server connection the practice statements wait for.
AccountStore::Login AccountStore::login(const QString& userName, const QString& password)
{
    const PasswordConnection db(m_db);
    const QString ticket =
        db->execRepeatable(QStringLiteral("SELECT lt_login_check(?, ?)::text AS ticket"),
                           {userName, password})
            .text(QStringLiteral("ticket"));
    Rows row = db->exec(QStringLiteral("SELECT outcome, usr_data_id, usr_firstname, "
                                       "usr_lastname, change_pw, claim "
                                       "FROM lt_login_answer(?::uuid)"),
                        {ticket});
    Login result;
    const QString outcome = row.text(QStringLiteral("outcome"));
    if (outcome == QLatin1String("admitted"))
        result.outcome = Login::Outcome::Admitted;
    else if (outcome == QLatin1String("wrong_password"))
        result.outcome = Login::Outcome::WrongPassword;
    else if (outcome == QLatin1String("throttled"))
        result.outcome = Login::Outcome::Throttled;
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
    // The new password is hashed on the server, as costly as a check.
    const PasswordConnection db(m_db);
    const QString outcome =
        db->execRepeatable(QStringLiteral("SELECT lt_set_up_account(?, ?, ?) AS outcome"),
                           {userName, password, changedAt})
            .text(QStringLiteral("outcome"));
    if (outcome == QLatin1String("saved"))
        return SetUp::Saved;
    if (outcome == QLatin1String("taken"))
        return SetUp::NameTaken;
    if (outcome == QLatin1String("empty"))
        return SetUp::Empty;
    return SetUp::Inactive;
}
