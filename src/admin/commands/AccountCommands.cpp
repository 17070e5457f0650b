/*
 * Carries out the account commands: blocking accounts, opening them again and giving one a new
 * password. Each checks its options and arguments before it connects, so a mistyped command fails
 * without the database. AccountCare then looks up the names, narrowed by the class option, and the
 * result is written to the given stream. Failures leave as exceptions; 0 is returned only at the
 * end.
 */
#include "admin/AccountCare.h"
#include "admin/CommandLine.h"
#include "admin/LoginSheet.h"
#include "admin/OutputFiles.h"
#include "admin/PasswordCard.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDir>
#include <QFile>

namespace {

// Shared by both directions; the flag picks the texts and the state to set.
int setActive(const Call& call, QTextStream& out, bool active)
{
    allowOnly(call, {QStringLiteral("klasse")});
    const QStringList names =
        arguments(call, 2, 1, 1000,
                  QStringLiteral("Bitte mindestens einen Namen angeben: lingotak-admin konto %1 "
                                 "NAME...")
                      .arg(active ? QStringLiteral("aktivieren") : QStringLiteral("deaktivieren")));
    auto db = connectFor(call);
    AccountCare care(*db);
    // The names are resolved together before anything is changed, so an exception from the lookup
    // leaves the accounts as they were.
    const QList<AccountInfo> accounts =
        care.find(names, call.option(QStringLiteral("klasse")).trimmed());
    const QList<AccountInfo> changed = care.setActive(accounts, active);
    // Walks the accounts asked for, not the changed ones, so an account that was already in the
    // wanted state gets a line as well. The two lists are matched by id, because names can repeat
    // between classes.
    for (const AccountInfo& a : accounts) {
        const bool did = std::any_of(changed.cbegin(), changed.cend(),
                                     [&](const AccountInfo& c) { return c.id == a.id; });
        out << accountLabel(a) << QStringLiteral(": ")
            << (did ? (active ? QStringLiteral("aktiviert, das bisherige Passwort gilt wieder")
                              : QStringLiteral("deaktiviert, die Anmeldung ist gesperrt; die "
                                               "Ergebnisse bleiben"))
                    : (active ? QStringLiteral("war schon aktiv")
                              : QStringLiteral("war schon deaktiviert")))
            << u'\n';
    }
    return 0;
}

} // namespace

int deactivateAccounts(const Call& call, QTextStream& out)
{
    return setActive(call, out, false);
}

int activateAccounts(const Call& call, QTextStream& out)
{
    return setActive(call, out, true);
}

// Takes exactly one name, unlike the two commands above, because the output is a single card for
// one person.
int resetPassword(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("klasse"), QStringLiteral("ordner")});
    const QString name = arguments(call, 2, 1, 1,
                                   QStringLiteral("Bitte genau ein Konto angeben: lingotak-admin "
                                                  "konto passwort NAME (mehrteilige Namen in "
                                                  "Anführungszeichen)"))
                             .first();
    // Without the option the card goes to the folder the command was started in.
    const QString folder = call.option(QStringLiteral("ordner"), QDir::currentPath());
    auto db = connectFor(call);
    AccountCare care(*db);
    const AccountInfo account =
        care.find({name}, call.option(QStringLiteral("klasse")).trimmed()).first();
    QString card;
    // Returns the new password and puts the path of the card file into card. Nothing is printed
    // before this call, so if it throws, no password appears that might not be valid.
    const QString password = resetPasswordWithCard(*db, account, folder, &card);
    out << QStringLiteral("Neues Passwort für %1.\n\n").arg(accountLabel(account));
    // The five values go in with one arg() call, so a percent sign with a digit inside a name or
    // password is printed as it stands. Chained calls would replace it.
    out << QStringLiteral("+-----------------------------------------------\n"
                          "| %1 %2, Klasse %3\n"
                          "| Anmeldename: %4\n"
                          "| Passwort:    %5\n"
                          "| Melde Dich in Lingotak damit an; danach wählst Du einen eigenen\n"
                          "| Anmeldenamen und ein eigenes Passwort.\n"
                          "+-----------------------------------------------\n\n")
               .arg(account.firstName, account.lastName, account.className, account.userName,
                    password);
    out << QStringLiteral("Zugangskarte zum Ausdrucken: %1 (nach dem Austeilen löschen)\n")
               .arg(QDir::toNativeSeparators(card));
    return 0;
}
