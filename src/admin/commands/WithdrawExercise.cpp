/*
 * Withdraws the exercise with the given code and reports the outcome. The code is first turned
 * into a summary by find(), and that summary is what withdraw() works on. Its answer picks one of
 * two messages; both end with exit code 0, so repeating the command is no failure.
 */
#include "admin/CommandLine.h"
#include "admin/ExerciseCatalogue.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

int withdrawExercise(const Call& call, QTextStream& out)
{
    allowOnly(call, {});
    const QString code = arguments(call, 2, 1, 1,
                                   QStringLiteral("Bitte genau einen Code angeben: lingotak-admin "
                                                  "uebung zurueckziehen CODE"))
                             .first();
    auto db = connectFor(call);
    ExerciseCatalogue catalogue(*db);
    const ExerciseSummary exercise = catalogue.find(code);
    // False means there was nothing left to do; the date shown comes from the summary read before
    // this call.
    if (!catalogue.withdraw(exercise)) {
        out << QStringLiteral("Die Übung %1 ist schon seit %2 zurückgezogen.\n")
                   .arg(exercise.code,
                        exercise.withdrawnAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));
        return 0;
    }
    out << QStringLiteral("Übung %1 zurückgezogen: der Code gilt im Trainer nicht mehr. Wörter, "
                          "Fortschritt und Fehler bleiben für die Berichte erhalten.\n")
               .arg(exercise.code);
    return 0;
}
