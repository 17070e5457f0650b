/*
 * Prints the exercises as a text table with code, word count, day of last practice and title.
 * Heading and rows use the same column widths, so a width has to be changed in both places.
 */
#include "admin/CommandLine.h"
#include "admin/ExerciseCatalogue.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

int listExercises(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("alle")});
    arguments(call, 1, 0, 0, QStringLiteral("„uebungen“ nimmt keine weiteren Wörter"));
    auto db = connectFor(call);
    const QList<ExerciseSummary> list =
        ExerciseCatalogue(*db).list(call.isOn(QStringLiteral("alle")));
    if (list.isEmpty()) {
        out << QStringLiteral("Es gibt noch keine Übungen.\n");
        return 0;
    }
    // Widths 7, 7 and 14 plus one blank after each put the title behind 31 characters.
    // leftJustified() pads but does not cut, so a longer value pushes its row to the right.
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("Code").leftJustified(7),
                    QStringLiteral("Wörter").leftJustified(7),
                    QStringLiteral("zuletzt geübt").leftJustified(14), QStringLiteral("Titel"));
    for (const ExerciseSummary& e : list) {
        QString title = e.title;
        // Converted to local time before formatting, so the day shown is the local one.
        if (e.withdrawnAt.isValid())
            title += QStringLiteral(" (zurückgezogen am %1)")
                         .arg(e.withdrawnAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(e.code.leftJustified(7), QString::number(e.words).leftJustified(7),
                        (e.lastUsed.isValid() ? e.lastUsed.toString(QStringLiteral("dd.MM.yyyy"))
                                              : QStringLiteral("nie"))
                            .leftJustified(14),
                        title)
                   .trimmed()
            << u'\n';
    }
    return 0;
}
