/*
 * Reports the wrong answers for one exercise, or for all exercises that a class or a pupil has
 * practised. The options first settle the scope, then the list of codes is fixed, and each code is
 * loaded with the same scope and period. The loaded reports feed both the tables on out and the
 * files.
 */
#include "admin/AccountCare.h"
#include "admin/CommandLine.h"
#include "admin/MistakeReport.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

#include <QDir>

int reportMistakes(const Call& call, QTextStream& out)
{
    allowOnly(call,
              reportOptions() + QStringList{QStringLiteral("klasse"), QStringLiteral("schueler")});
    // A scope makes the code optional: "fehler --klasse 7b" is accepted with given empty, while
    // plain "fehler" lacks its one required argument.
    const bool scoped = call.has(QStringLiteral("klasse")) || call.has(QStringLiteral("schueler"));
    const QStringList given =
        arguments(call, 1, scoped ? 0 : 1, 1,
                  QStringLiteral("Bitte genau einen Übungscode angeben (oder --klasse KLASSE "
                                 "für alle Übungen einer Klasse): lingotak-admin fehler CODE"));
    const ReportPeriod period = reportPeriod(call);
    auto db = connectFor(call);
    MistakeScope scope;
    // A pupil takes precedence over a class. With both options, --klasse only helps to find the
    // pupil, and scope.className is not set.
    if (call.has(QStringLiteral("schueler"))) {
        const AccountInfo pupil = AccountCare(*db)
                                      .find({call.option(QStringLiteral("schueler"))},
                                            call.option(QStringLiteral("klasse")).trimmed())
                                      .first();
        scope.pupilId = pupil.id;
        // simplified() removes the stray blank that an empty first or last name would leave.
        scope.label = QStringLiteral("%1 %2").arg(pupil.firstName, pupil.lastName).simplified();
    } else if (call.has(QStringLiteral("klasse"))) {
        scope.className = call.option(QStringLiteral("klasse")).trimmed();
        AccountCare(*db).classMembers(scope.className); // refuses an unknown class
        scope.label = QStringLiteral("Klasse %1").arg(scope.className);
    }
    MistakeReport reader(*db);
    // A code on the command line wins even when a scope is given; the scope then only limits whose
    // answers are loaded.
    const QStringList codes =
        given.isEmpty() ? reader.practisedCodes(scope, period.from, period.to) : given;
    QList<ExerciseMistakes> reports;
    for (const QString& code : codes)
        reports.append(reader.load(code, period.from, period.to, scope));
    // The blank line separates several tables; a single report gets none.
    for (const ExerciseMistakes& report : reports)
        out << mistakesTable(report) << (reports.size() > 1 ? QStringLiteral("\n") : QString());
    // The page files come before the table files, and one option can yield several files, each
    // named on its own line.
    for (const QString& option : {QStringLiteral("html"), QStringLiteral("csv")})
        if (call.has(option))
            for (const QString& file :
                 writeMistakesFiles(reports, call.option(option), option == QStringLiteral("html")))
                out << (option == QStringLiteral("html")
                            ? QStringLiteral("Seite geschrieben: %1\n")
                            : QStringLiteral("Tabelle geschrieben: %1\n"))
                           .arg(QDir::toNativeSeparators(file));
    return 0;
}
