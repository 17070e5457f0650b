#include "admin/ClassReport.h"
#include "admin/CommandLine.h"
#include "admin/OutputFiles.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

#include <QDir>

int reportClass(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("von"), QStringLiteral("bis"), QStringLiteral("html"),
                     QStringLiteral("csv")});
    const QString className = arguments(call, 2, 1, 1,
                                        QStringLiteral("Bitte genau eine Klasse angeben: "
                                                       "lingotak-admin klasse bericht KLASSE"))
                                  .first();
    const QDate from = dateOption(call, QStringLiteral("von"));
    const QDate to = dateOption(call, QStringLiteral("bis"));
    auto db = connectFor(call);
    const ClassProgress report = ClassReport(*db).load(className, from, to);
    out << classReportTable(report);
    if (call.has(QStringLiteral("html"))) {
        const QString path = call.option(QStringLiteral("html"));
        writeOutputFile(path, classReportHtml(report), Readers::OwnerOnly);
        out << QStringLiteral("Seite geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
    }
    if (call.has(QStringLiteral("csv"))) {
        const QString path = call.option(QStringLiteral("csv"));
        writeOutputFile(path, classReportCsv(report), Readers::OwnerOnly);
        out << QStringLiteral("Tabelle geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
    }
    return 0;
}
