/*
 * Prints one school class as a text table: a heading with the number of accounts, a row of column
 * titles, then a row for each account in the order classMembers() returned them. Options and
 * arguments are looked at before connectFor() is called. The accounts are only read and formatted
 * here.
 */
#include "admin/AccountCare.h"
#include "admin/CommandLine.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

namespace {

QString stateOf(const AccountInfo& a)
{
    // The order decides: an account that is both inactive and awaiting its set-up shows as
    // "deaktiviert".
    if (!a.active)
        return QStringLiteral("deaktiviert");
    if (a.awaitingSetUp)
        return QStringLiteral("wartet auf Einrichtung");
    return QStringLiteral("eingerichtet");
}

} // namespace

int showClass(const Call& call, QTextStream& out)
{
    allowOnly(call, {});
    const QString className = arguments(call, 2, 1, 1,
                                        QStringLiteral("Bitte genau eine Klasse angeben: "
                                                       "lingotak-admin klasse zeigen KLASSE"))
                                  .first();
    auto db = connectFor(call);
    const QList<AccountInfo> members = AccountCare(*db).classMembers(className);
    out << QStringLiteral("Klasse %1: %2 Konten\n\n").arg(className).arg(members.size());
    // The widths 7, 28, 24 and 23 must match those of the rows below. leftJustified() pads but
    // does not cut, so a longer name pushes the rest of its row to the right.
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("Nr.").leftJustified(7),
                    QStringLiteral("Name").leftJustified(28),
                    QStringLiteral("Anmeldename").leftJustified(24),
                    QStringLiteral("Stand").leftJustified(23), QStringLiteral("letzte Anmeldung"));
    for (const AccountInfo& a : members)
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(QStringLiteral("#%1").arg(a.id).leftJustified(7),
                        QStringLiteral("%1 %2").arg(a.firstName, a.lastName).leftJustified(28),
                        a.userName.leftJustified(24), stateOf(a).leftJustified(23),
                        a.lastLogin.isValid()
                            ? a.lastLogin.toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                            : QStringLiteral("nie"));
    return 0;
}
