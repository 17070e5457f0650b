/*
 * Files each message, text unchanged, under the number in its leading "Zeile N:", so "Zeile 3:
 * ..." joins key 3 after earlier ones.
 */
#include "desk/RowProblems.h"

#include <QRegularExpression>

RowProblems sortProblems(const QStringList& problems)
{
    static const QRegularExpression lineRef(QStringLiteral("^Zeile (\\d+):"));
    RowProblems sorted;
    for (const QString& problem : problems) {
        const QRegularExpressionMatch m = lineRef.match(problem);
        if (m.hasMatch())
            sorted.byLine[m.captured(1).toInt()].append(problem);
        else
            sorted.general.append(problem);
    }
    return sorted;
}
