/*
 * Prints what the server check finds, one line per finding, and returns 1 while there are findings
 * and 0 when there are none. With --reparieren the repair runs first and its own messages come
 * ahead of the findings.
 */
#include "admin/CommandLine.h"
#include "admin/ServerCheck.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

int checkServer(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("reparieren")});
    arguments(call, 1, 0, 0, QStringLiteral("lingotak-admin pruefen [--reparieren]"));
    auto db = connectFor(call);
    ServerCheck check(*db);
    if (call.isOn(QStringLiteral("reparieren"))) {
        for (const QString& line : check.repair())
            out << line << u'\n';
    }
    // Read after the repair, so with --reparieren the list and the exit code describe what is left
    // over.
    const QList<ServerCheck::Finding> found = check.findings();
    if (found.isEmpty()) {
        out << QStringLiteral("Keine Auffälligkeiten: die Schüleranmeldungen können niemandem "
                              "die Arbeit verderben.\n");
        return 0;
    }
    bool repairable = false;
    for (const ServerCheck::Finding& f : found) {
        out << QStringLiteral("Auffällig: ") << f.what << u'\n';
        repairable = repairable || f.repairable;
    }
    // One repairable finding is enough for this hint.
    if (repairable && !call.isOn(QStringLiteral("reparieren")))
        out << QStringLiteral("„lingotak-admin pruefen --reparieren“ (mit einer Anmeldung, die "
                              "Rollen ändern darf) setzt das zurück.\n");
    return 1;
}
