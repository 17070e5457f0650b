/*
 * Makes the code of a withdrawn exercise valid again. The exercise is looked up first, and
 * restore() then works on the entry found.
 */
#include "admin/CommandLine.h"
#include "admin/ExerciseCatalogue.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

int restoreExercise(const Call& call, QTextStream& out)
{
    allowOnly(call, {});
    const QString code = arguments(call, 2, 1, 1,
                                   QStringLiteral("Bitte genau einen Code angeben: lingotak-admin "
                                                  "uebung wiederherstellen CODE"))
                             .first();
    auto db = connectFor(call);
    ExerciseCatalogue catalogue(*db);
    const ExerciseSummary exercise = catalogue.find(code);
    // A false result means that the exercise was not withdrawn. That counts as success and returns
    // 0, so the command can be repeated.
    if (!catalogue.restore(exercise)) {
        out << QStringLiteral("Die Übung %1 ist nicht zurückgezogen; der Code gilt.\n")
                   .arg(exercise.code);
        return 0;
    }
    out << QStringLiteral("Übung %1 wiederhergestellt: der Code gilt im Trainer wieder, mit "
                          "denselben Wörtern und Ergebnissen.\n")
               .arg(exercise.code);
    return 0;
}
