/*
 * Moves the accounts of one class to another and reports how many were moved. Old and new class
 * are both required, in that order, and are trimmed before use.
 */
#include "admin/AccountCare.h"
#include "admin/CommandLine.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

int moveClass(const Call& call, QTextStream& out)
{
    allowOnly(call, {});
    const QStringList names = arguments(call, 2, 2, 2,
                                        QStringLiteral("Bitte die alte und die neue Klasse "
                                                       "angeben: lingotak-admin klasse versetzen "
                                                       "7b 8b"));
    auto db = connectFor(call);
    const int moved = AccountCare(*db).moveClass(names.at(0).trimmed(), names.at(1).trimmed());
    // The number goes in first, then both names in one arg() call, so a percent marker typed in
    // the old name is not filled with the new one.
    out << QStringLiteral("%1 Konten von Klasse %2 nach Klasse %3 versetzt. Wer die Schule "
                          "verlassen hat: „lingotak-admin konto deaktivieren NAME“.\n")
               .arg(moved)
               .arg(names.at(0).trimmed(), names.at(1).trimmed());
    return 0;
}
