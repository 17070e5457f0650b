#include "admin/CommandLine.h"
#include "admin/MistakeReport.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

int reportMistakes(const Call& call, QTextStream& out)
{
    allowOnly(call, reportOptions());
    const QString code = arguments(call, 1, 1, 1,
                                   QStringLiteral("Bitte genau einen Übungscode angeben: "
                                                  "lingotak-admin fehler CODE"))
                             .first();
    const ReportPeriod period = reportPeriod(call);
    auto db = connectFor(call);
    const ExerciseMistakes report = MistakeReport(*db).load(code, period.from, period.to);
    out << mistakesTable(report);
    writeReportFiles(
        call, [&] { return mistakesHtml(report); }, [&] { return mistakesCsv(report); },
        Readers::Anyone, out);
    return 0;
}
