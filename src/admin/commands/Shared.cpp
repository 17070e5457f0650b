/*
 * Helpers that the commands share: opening the database, reading the period of a report, writing
 * report files and laying out a word table. Report commands pass reportOptions() to their option
 * check, and reportPeriod() and writeReportFiles() read the same four names, so a new report
 * option has to be added on both sides.
 */
#include "admin/AdminSettings.h"
#include "admin/CommandLine.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

#include <QDir>

std::unique_ptr<Database> connectFor(const Call& call)
{
    return openAdminDatabase(call.option(QStringLiteral("config")));
}

QStringList reportOptions()
{
    return {QStringLiteral("von"), QStringLiteral("bis"), QStringLiteral("html"),
            QStringLiteral("csv")};
}

ReportPeriod reportPeriod(const Call& call)
{
    const ReportPeriod period{dateOption(call, QStringLiteral("von")),
                              dateOption(call, QStringLiteral("bis"))};
    // Compared only when both ends are given, since a left-out date is invalid and leaves that
    // side open. The same day for both passes and gives a period of one day.
    if (period.from.isValid() && period.to.isValid() && period.from > period.to)
        throw UsageError(QStringLiteral("--von %1 liegt nach --bis %2: bitte die Tage tauschen")
                             .arg(period.from.toString(QStringLiteral("dd.MM.yyyy")),
                                  period.to.toString(QStringLiteral("dd.MM.yyyy"))));
    return period;
}

void writeReportFiles(const Call& call, const std::function<QByteArray()>& html,
                      const std::function<QByteArray()>& csv, QTextStream& out)
{
    // The page is written and reported before the table is begun, so it already exists if the
    // second step throws.
    if (call.has(QStringLiteral("html"))) {
        const QString path =
            writeReportFile(call.option(QStringLiteral("html")), html(), QStringLiteral("html"));
        out << QStringLiteral("Seite geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
    }
    if (call.has(QStringLiteral("csv"))) {
        const QString path =
            writeReportFile(call.option(QStringLiteral("csv")), csv(), QStringLiteral("csv"));
        out << QStringLiteral("Tabelle geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
    }
}

QString wordTable(const QList<NewWord>& words)
{
    // The longest English word plus two blanks sets the width, but at least 12: a longest word of
    // 10 letters gives 12, one of 11 gives 13. The gap pattern uses the same width without being
    // measured itself.
    int width = 12;
    for (const NewWord& w : words)
        width = std::max(width, int(w.english.size()) + 2);
    QString t;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const NewWord& w = words.at(i);
        // Numbers are padded to two places, so the columns line up to word 99 and shift by one
        // from 100.
        t += QStringLiteral("%1  %2%3%4\n")
                 .arg(QString::number(i + 1).rightJustified(2), w.english.leftJustified(width),
                      w.gapPattern.leftJustified(width), w.german);
    }
    return t;
}
