#include "admin/CommandLine.h"
#include "admin/MistakeReport.h"
#include "admin/OutputFiles.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

#include <QDir>

int reportMistakes(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("von"), QStringLiteral("bis"), QStringLiteral("html"),
                     QStringLiteral("csv")});
    const QString code = arguments(call, 1, 1, 1,
                                   QStringLiteral("Bitte genau einen Übungscode angeben: "
                                                  "lingotak-admin fehler CODE"))
                             .first();
    const QDate from = dateOption(call, QStringLiteral("von"));
    const QDate to = dateOption(call, QStringLiteral("bis"));
    auto db = connectFor(call);
    const ExerciseMistakes report = MistakeReport(*db).load(code, from, to);
    out << mistakesTable(report);
    if (call.has(QStringLiteral("html"))) {
        const QString path = call.option(QStringLiteral("html"));
        writeOutputFile(path, mistakesHtml(report), Readers::Anyone);
        out << QStringLiteral("Seite geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
    }
    if (call.has(QStringLiteral("csv"))) {
        const QString path = call.option(QStringLiteral("csv"));
        writeOutputFile(path, mistakesCsv(report), Readers::Anyone);
        out << QStringLiteral("Tabelle geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
    }
    return 0;
}
