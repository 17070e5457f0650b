/*
 * Finds pupil accounts and changes them for the admin tool. Lookups build AccountInfo values from
 * one shared column list, and find turns what a teacher typed into the accounts that resetPassword
 * and setActive take. Each change takes the Accounts lock, writes through a Transaction and
 * commits, then reads the data again and throws DbError when the result is not there. Input that
 * cannot be carried out ends in InputRejected, whose text tells the teacher what to do instead.
 */
#include "admin/AccountCare.h"

#include "admin/AdminError.h"
#include "admin/ClassList.h"
#include "admin/Readable.h"
#include "admin/Transaction.h"
#include "passwords/Passwords.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QCollator>
#include <QRegularExpression>

namespace {

// Fits only a query that names usr_data as d. A NULL in active counts as active and a NULL in
// change_pw as not awaiting set-up. last_login comes from the history row with the highest key and
// is NULL when the account has none.
const QString Columns = QStringLiteral(
    "d.usr_data_id, d.usr_username, d.usr_firstname, d.usr_lastname, d.usr_class, "
    "coalesce(d.active, true) AS active, coalesce(d.change_pw, false) AS change_pw, "
    "(SELECT h.login_time FROM usr_login_history h WHERE h.usr_data_id = d.usr_data_id "
    "ORDER BY h.usr_login_id DESC LIMIT 1) AS last_login");

// Reads the columns by the names and aliases given in Columns, so a change there must be matched
// here.
QList<AccountInfo> accountsOf(Rows rows)
{
    QList<AccountInfo> list;
    for (rows.first(); !rows.atEnd(); rows.next()) {
        AccountInfo a;
        a.id = rows.integer(QStringLiteral("usr_data_id"));
        a.userName = rows.text(QStringLiteral("usr_username"));
        a.firstName = rows.text(QStringLiteral("usr_firstname"));
        a.lastName = rows.text(QStringLiteral("usr_lastname"));
        a.className = rows.text(QStringLiteral("usr_class"));
        a.active = rows.boolean(QStringLiteral("active"));
        a.awaitingSetUp = rows.boolean(QStringLiteral("change_pw"));
        a.lastLogin = rows.dateTime(QStringLiteral("last_login"));
        list.append(a);
    }
    return list;
}

} // namespace

QString accountLabel(const AccountInfo& a)
{
    QStringList details;
    if (!a.className.isEmpty())
        details << a.className;
    details << a.userName << QStringLiteral("#%1").arg(a.id);
    // The three texts go in with one arg call, so a percent sign in a name is not taken for a
    // placeholder. simplified removes the blank that an empty first name would leave at the start.
    return QStringLiteral("%1 %2 (%3)")
        .arg(a.firstName, a.lastName, details.join(QStringLiteral(", ")))
        .simplified();
}

// Builds one query per name and sorts the outcome into none, several, already found or new.
// Problems are gathered over the whole list first, so the teacher sees them all in one message.
QList<AccountInfo> AccountCare::find(const QStringList& names, const QString& className)
{
    static const QRegularExpression number(QStringLiteral("^#?(\\d+)$"));
    QStringList problems;
    QList<AccountInfo> found;
    for (const QString& given : names) {
        const QString name = given.simplified();
        QString sql = QStringLiteral("SELECT %1 FROM usr_data d WHERE ").arg(Columns);
        QVariantList values;
        // Only the form with # is a key: "#12" looks for account 12, whereas "12" is searched as a
        // user name. A number beyond the range of int becomes 0 in toInt.
        if (const auto m = number.match(name); m.hasMatch() && name.startsWith(u'#')) {
            sql += QStringLiteral("d.usr_data_id = ?::integer");
            values << m.captured(1).toInt();
        } else {
            // The user name must match exactly; only first and last names are compared with case
            // folded. The bracket opened here is closed after the optional comma form, so that the
            // class condition added later applies to every alternative.
            sql += QStringLiteral("(d.usr_username = ? OR lower(d.usr_firstname || ' ' || "
                                  "d.usr_lastname) = lower(?)");
            values << name << name;
            // "Nachname, Vorname", as class lists print it.
            if (const qsizetype comma = name.indexOf(u','); comma > 0) {
                // For "Schmidt, Anna" the comma is at index 7: the text after it, trimmed, gives
                // the first name "Anna" and the seven characters before it the last name
                // "Schmidt". The values are appended in the order of the placeholders.
                sql += QStringLiteral(" OR (lower(d.usr_firstname) = lower(?) AND "
                                      "lower(d.usr_lastname) = lower(?))");
                values << name.mid(comma + 1).trimmed() << name.left(comma).trimmed();
            }
            sql += u')';
        }
        if (!className.isEmpty()) {
            sql += QStringLiteral(" AND d.usr_class = ?");
            values << className;
        }
        const QList<AccountInfo> fits =
            accountsOf(m_db.exec(sql + QStringLiteral(" ORDER BY d.usr_data_id"), values));
        const QString within =
            className.isEmpty() ? QString() : QStringLiteral(" in der Klasse %1").arg(className);
        if (fits.isEmpty()) {
            problems.append(QStringLiteral("„%1“: Kein Konto%2 hat diesen Anmeldenamen oder Namen. "
                                           "„lingotak-admin klasse zeigen KLASSE“ zeigt die "
                                           "Konten einer Klasse mit ihren Nummern.")
                                .arg(name, within));
        } else if (fits.size() > 1) {
            QStringList labels;
            for (const AccountInfo& a : fits)
                labels << accountLabel(a);
            problems.append(QStringLiteral("„%1“ ist nicht eindeutig, es passen %2 Konten%3: %4. "
                                           "Bitte die Nummer angeben (z. B. #%5) oder --klasse.")
                                .arg(name)
                                .arg(fits.size())
                                .arg(within, labels.join(QStringLiteral("; ")))
                                .arg(fits.first().id));
        } else if (std::any_of(found.cbegin(), found.cend(),
                               [&](const AccountInfo& a) { return a.id == fits.first().id; })) {
            // The same account named twice, say as "#12" and as "Anna Schmidt", is kept once, at
            // the place of its first mention.
            continue;
        } else {
            found.append(fits.first());
        }
    }
    // Thrown only after the loop, and before anything is returned, so a caller never works on part
    // of the names.
    if (!problems.isEmpty())
        throw InputRejected(problems);
    return found;
}

// Writes the hash, hands the plain password to beforeCommit and only then commits, so an exception
// from the callback leaves before the commit is reached. The plain password exists only in the
// callback and the return value; the table receives the hash.
QString AccountCare::resetPassword(const AccountInfo& account,
                                   const std::function<void(const QString&)>& beforeCommit)
{
    // This looks at the caller's copy of the account, which may be out of date; the UPDATE below
    // tests the active column again in the database.
    if (!account.active)
        throw InputRejected(QStringLiteral("%1 ist deaktiviert; bitte erst „lingotak-admin konto "
                                           "aktivieren #%2“.")
                                .arg(accountLabel(account))
                                .arg(account.id));
    const QString password = randomPassword();
    // Hashed before the transaction begins, so the lock is not held during that deliberately slow
    // work.
    const QString hash = hashPassword(password);
    Transaction tx(m_db);
    tx.lock(Transaction::Lock::Accounts);
    tx.write(QStringLiteral("UPDATE usr_data SET usr_password = ?::text, change_pw = true "
                            "WHERE usr_data_id = ?::integer AND coalesce(active, true) AND %1 "
                            "RETURNING usr_data_id AS id")
                 .arg(Transaction::guard()),
             {hash, account.id});
    beforeCommit(password);
    tx.commit();
    const Rows check = m_db.exec(
        QStringLiteral("SELECT usr_password FROM usr_data WHERE usr_data_id = ?"), {account.id});
    // Comparing the stored hash with the one just made shows whether the commit took effect.
    // beforeCommit has already passed the password on by now, so this exception is what tells the
    // caller that it is not valid.
    if (check.text(QStringLiteral("usr_password")) != hash)
        throw DbError(QStringLiteral("Das neue Passwort wurde nicht gespeichert (die Verbindung "
                                     "zur Datenbank brach ab); bitte erneut versuchen."));
    // Failed tries with the old password no longer hold the pupil back.
    m_db.exec(QStringLiteral("DELETE FROM lt_login_throttle WHERE usr_data_id = ?"), {account.id});
    return password;
}

QList<AccountInfo> AccountCare::setActive(const QList<AccountInfo>& accounts, bool active)
{
    // An UPDATE reads the old values on its right-hand sides, so one statement can move the
    // password and empty its former column. Deactivating moves a hash from usr_password to
    // usr_password_parked, and activating moves it back. The coalesce keeps the existing value
    // when the column to be moved is already NULL. %1 stays open here and is filled at each write.
    const QString sql =
        active
            ? QStringLiteral("UPDATE usr_data SET active = true, "
                             "usr_password = coalesce(usr_password_parked, usr_password), "
                             "usr_password_parked = NULL WHERE usr_data_id = ?::integer AND %1 "
                             "RETURNING usr_data_id AS id")
            : QStringLiteral("UPDATE usr_data SET active = false, "
                             "usr_password_parked = coalesce(usr_password, usr_password_parked), "
                             "usr_password = NULL WHERE usr_data_id = ?::integer AND %1 "
                             "RETURNING usr_data_id AS id");
    QList<AccountInfo> changed;
    Transaction tx(m_db);
    tx.lock(Transaction::Lock::Accounts);
    for (const AccountInfo& a : accounts) {
        // Read again under the lock rather than taken from a.active, which dates from the time of
        // the lookup.
        const bool isActive =
            m_db.exec(QStringLiteral("SELECT coalesce(active, true) AS active FROM usr_data "
                                     "WHERE usr_data_id = ?"),
                      {a.id})
                .boolean(QStringLiteral("active"));
        if (isActive == active)
            continue;
        tx.write(sql.arg(Transaction::guard()), {a.id});
        // The entry is the caller's copy, so its active field still shows the state before the
        // change.
        changed.append(a);
    }
    tx.commit();
    // Checks after the commit only what this call wrote; accounts that were already in the wanted
    // state are not in the list.
    for (const AccountInfo& a : changed) {
        const bool now = m_db.exec(QStringLiteral("SELECT coalesce(active, true) AS active FROM "
                                                  "usr_data WHERE usr_data_id = ?"),
                                   {a.id})
                             .boolean(QStringLiteral("active"));
        if (now != active)
            throw DbError(QStringLiteral("Die Änderung wurde nicht gespeichert (die Verbindung zur "
                                         "Datenbank brach ab); bitte erneut versuchen."));
    }
    return changed;
}

QStringList AccountCare::classNames()
{
    QStringList names;
    for (Rows rows = m_db.exec(QStringLiteral("SELECT DISTINCT usr_class FROM usr_data WHERE "
                                              "usr_class IS NOT NULL"));
         !rows.atEnd(); rows.next())
        names << rows.text(QStringLiteral("usr_class"));
    QCollator collator;
    // Numeric mode compares runs of digits as numbers, so "7b" comes before "10a"; plain text
    // order would put "10a" first.
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);
    return names;
}

QList<AccountInfo> AccountCare::classMembers(const QString& className)
{
    // The account number as last sort key gives pupils of the same name a fixed order from one
    // call to the next.
    QList<AccountInfo> members = accountsOf(m_db.exec(
        QStringLiteral("SELECT %1 FROM usr_data d WHERE d.usr_class = ? "
                       "ORDER BY lower(d.usr_lastname), lower(d.usr_firstname), d.usr_data_id")
            .arg(Columns),
        {className}));
    if (members.isEmpty()) {
        const QStringList known = classNames();
        throw InputRejected(
            QStringLiteral("Die Klasse „%1“ hat keine Konten. Vorhandene Klassen: %2.")
                .arg(className,
                     known.isEmpty() ? QStringLiteral("keine") : known.join(QStringLiteral(", "))));
    }
    return members;
}

// Counts the accounts to be moved, makes sure that the new name is free, renames the class in one
// UPDATE and compares the counts afterwards. The checks that need the database run after the lock
// is taken, in the same transaction as the write.
int AccountCare::moveClass(const QString& from, const QString& to)
{
    // classNameProblem returns the reason as text, which begins the message; an empty text means
    // that the name is accepted.
    if (const QString why = classNameProblem(to); !why.isEmpty())
        throw InputRejected(QStringLiteral("%1; bitte einen anderen neuen Namen wählen.").arg(why));
    // Without this check, equal names would reach the test for an occupied class below and be
    // refused with a misleading message about mixing two classes.
    if (from == to)
        throw InputRejected(QStringLiteral("Alter und neuer Klassenname sind gleich."));
    Transaction tx(m_db);
    tx.lock(Transaction::Lock::Accounts);
    const int moving = m_db.exec(QStringLiteral("SELECT count(*) AS n FROM usr_data WHERE "
                                                "usr_class = ?"),
                                 {from})
                           .integer(QStringLiteral("n"));
    if (moving == 0) {
        const QStringList known = classNames();
        throw InputRejected(
            QStringLiteral("Die Klasse „%1“ hat keine Konten. Vorhandene Klassen: %2.")
                .arg(from,
                     known.isEmpty() ? QStringLiteral("keine") : known.join(QStringLiteral(", "))));
    }
    const int there = m_db.exec(QStringLiteral("SELECT count(*) AS n FROM usr_data WHERE "
                                               "usr_class = ?"),
                                {to})
                          .integer(QStringLiteral("n"));
    // Once merged, the two classes could no longer be told apart by usr_class, so an occupied name
    // is refused. The first arg fills both places of %1, which turns "8b" into a suggestion of
    // "8b-" followed by the current year.
    if (there > 0)
        throw InputRejected(
            QStringLiteral("In der Klasse „%1“ gibt es schon %2 Konten; zwei Klassen würden "
                           "vermischt. Bitte einen anderen neuen Namen "
                           "wählen (z. B. mit Schuljahr: „%1-%3“).")
                .arg(to)
                .arg(there)
                .arg(QDate::currentDate().year()));
    tx.write(QStringLiteral("UPDATE usr_data SET usr_class = ?::text WHERE usr_class = ?::text "
                            "AND %1 RETURNING usr_data_id AS id")
                 .arg(Transaction::guard()),
             {to, from});
    tx.commit();
    const int moved = m_db.exec(QStringLiteral("SELECT count(*) AS n FROM usr_data WHERE "
                                               "usr_class = ?"),
                                {to})
                          .integer(QStringLiteral("n"));
    // The new class was empty before, so its count must now equal the number that was to move: 24
    // accounts leaving "7b" must appear as 24 in "8b". This comparison relies on the refusal of an
    // occupied class above.
    if (moved != moving)
        throw DbError(QStringLiteral("Die Klasse wurde nicht versetzt (die Verbindung zur "
                                     "Datenbank brach ab); bitte erneut versuchen."));
    return moved;
}
