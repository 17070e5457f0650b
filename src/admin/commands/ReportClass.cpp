/*
 * Shows the progress of one class over a period as a table on out and, when asked, as HTML and CSV
 * files. The data is loaded once, and all the forms are made from that one result, so they agree
 * with each other.
 */
#include "admin/ClassReport.h"
#include "admin/CommandLine.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

int reportClass(const Call& call, QTextStream& out)
{
    allowOnly(call, reportOptions());
    const QString className = arguments(call, 2, 1, 1,
                                        QStringLiteral("Bitte genau eine Klasse angeben: "
                                                       "lingotak-admin klasse bericht KLASSE"))
                                  .first();
    const ReportPeriod period = reportPeriod(call);
    auto db = connectFor(call);
    const ClassProgress report = ClassReport(*db).load(className, period.from, period.to);
    out << classReportTable(report);
    // The lambdas hold report by reference, which works because writeReportFiles() calls them
    // before it returns and does not keep them.
    writeReportFiles(
        call, [&] { return classReportHtml(report); }, [&] { return classReportCsv(report); }, out);
    return 0;
}
