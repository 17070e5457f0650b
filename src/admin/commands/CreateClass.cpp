/*
 * Turns a class list in CSV form into pupil accounts and access sheets. The records become pupils,
 * the pupils are listed class by class, and only then are they stored; with --probe the run ends
 * after the listing, before a database connection is opened. The list of class names built for the
 * preview also drives the closing summary, so both show the classes in the same order.
 */
#include "admin/ClassImport.h"
#include "admin/ClassList.h"
#include "admin/CommandLine.h"
#include "admin/Csv.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

#include <QDir>

int createClass(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("klasse"), QStringLiteral("ordner"), QStringLiteral("probe")});
    const QString listPath = arguments(call, 2, 1, 1,
                                       QStringLiteral("Bitte genau eine Klassenliste angeben: "
                                                      "lingotak-admin klasse anlegen KLASSE.csv"))
                                 .first();
    const QString classOption = call.option(QStringLiteral("klasse")).trimmed();
    // Asks has() instead of testing the text, so a --klasse given with only blanks is checked as a
    // name and not taken for a left-out option.
    if (call.has(QStringLiteral("klasse")))
        if (const QString why = classNameProblem(classOption); !why.isEmpty())
            throw UsageError(QStringLiteral("--klasse: %1").arg(why));
    const CsvTable table = readCsvFile(listPath);
    if (!table.notice.isEmpty())
        out << table.notice << u'\n';
    QStringList ignored;
    QList<Pupil> pupils = parseClassList(table.records, classOption, &ignored);
    if (!ignored.isEmpty())
        out << QStringLiteral("Nicht gelesene Spalten: %1\n")
                   .arg(ignored.join(QStringLiteral(", ")));
    // Has to come before the grouping: it can still change the pupils, and the loops below sort
    // them by className.
    classFromFileName(pupils, listPath, QStringLiteral("bitte --klasse NAME angeben"));

    // Distinct names in order of first appearance: pupils of 7b, 7a and 7b give 7b, 7a.
    QStringList classes;
    for (const Pupil& p : pupils)
        if (!classes.contains(p.className))
            classes << p.className;
    for (const QString& cls : classes) {
        QStringList names;
        for (const Pupil& p : pupils)
            if (p.className == cls)
                names << QStringLiteral("%1 %2").arg(p.firstName, p.lastName);
        out << QStringLiteral("Klasse %1 (%2): %3\n")
                   .arg(cls)
                   .arg(names.size())
                   .arg(names.join(QStringLiteral(", ")));
    }
    if (call.isOn(QStringLiteral("probe"))) {
        out << QStringLiteral("Probelauf: nichts gespeichert.\n");
        return 0;
    }

    const QString folder = call.option(QStringLiteral("ordner"), QDir::currentPath());
    auto db = connectFor(call);
    QList<ClassSheet> sheets;
    // The result includes pupils who already had an account, marked by existed; the sheets come
    // back through the last argument.
    const QList<PupilAccount> accounts = createAccountsWithSheets(*db, pupils, folder, &sheets);
    for (const QString& cls : classes) {
        // Counts new accounts and names the others: with 25 accounts of this class, 2 of them
        // marked existed, made ends at 23 and the two are listed with their user names.
        QStringList existing;
        int made = 0;
        for (const PupilAccount& a : accounts) {
            if (a.pupil.className != cls)
                continue;
            if (a.existed)
                existing.append(QStringLiteral("%1 %2 (%3)")
                                    .arg(a.pupil.firstName, a.pupil.lastName, a.userName));
            else
                ++made;
        }
        out << QStringLiteral("Klasse %1: %2 neue Konten angelegt.\n").arg(cls).arg(made);
        if (!existing.isEmpty())
            out << QStringLiteral("Schon vorhanden und übersprungen (%1): %2\n")
                       .arg(existing.size())
                       .arg(existing.join(QStringLiteral(", ")));
        for (const ClassSheet& sheet : sheets)
            if (sheet.className == cls) {
                out << QStringLiteral("Zugangskarten zum Ausdrucken: %1\n")
                           .arg(QDir::toNativeSeparators(sheet.html));
                out << QStringLiteral("Zugangsdaten als Tabelle: %1\n")
                           .arg(QDir::toNativeSeparators(sheet.csv));
            }
    }
    if (!sheets.isEmpty())
        out << QStringLiteral(
            "Die Zugangsdaten-Dateien enthalten die Passwörter: nach dem Austeilen löschen.\n");
    return 0;
}
