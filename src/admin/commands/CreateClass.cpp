#include "admin/ClassList.h"
#include "admin/CommandLine.h"
#include "admin/Csv.h"
#include "admin/LoginSheet.h"
#include "admin/OutputFiles.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct Sheet
{
    QString html;
    QString csv;
};

} // namespace

int createClass(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("klasse"), QStringLiteral("ordner"), QStringLiteral("probe")});
    const QString listPath = arguments(call, 2, 1, 1,
                                       QStringLiteral("Bitte genau eine Klassenliste angeben: "
                                                      "lingotak-admin klasse anlegen KLASSE.csv"))
                                 .first();
    const QString classOption = call.option(QStringLiteral("klasse")).trimmed();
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
    const QString fileClass = QFileInfo(listPath).completeBaseName().trimmed();
    for (Pupil& p : pupils)
        if (p.className.isEmpty()) {
            if (const QString why = classNameProblem(fileClass); !why.isEmpty())
                throw UsageError(QStringLiteral("Die Liste nennt keine Klasse und ihr Dateiname "
                                                "taugt nicht als Klassenname (%1): bitte "
                                                "--klasse NAME angeben")
                                     .arg(why));
            p.className = fileClass;
        }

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

    const QDir folder(call.option(QStringLiteral("ordner"), QDir::currentPath()));
    if (!folder.exists())
        throw UsageError(QStringLiteral("Den Ordner %1 gibt es nicht").arg(folder.path()));
    QHash<QString, Sheet> sheets;
    for (const QString& cls : classes) {
        const QString base =
            freeFileBase(folder.filePath(fileNamePart(cls) + QStringLiteral("-Zugangsdaten")));
        sheets.insert(cls, {base + QStringLiteral(".html"), base + QStringLiteral(".csv")});
    }

    auto db = connectFor(call);
    QList<PupilAccount> accounts;
    QStringList written;
    try {
        accounts = ClassAccounts(*db).create(pupils, [&](const QList<PupilAccount>& made) {
            for (const QString& cls : classes) {
                QList<PupilAccount> ofClass;
                for (const PupilAccount& a : made)
                    if (a.pupil.className == cls && !a.existed)
                        ofClass << a;
                if (ofClass.isEmpty())
                    continue;
                const Sheet& sheet = sheets[cls];
                written << sheet.html << sheet.csv;
                writeOutputFile(sheet.html, loginSheetHtml(ofClass, cls), Readers::OwnerOnly);
                writeOutputFile(sheet.csv, loginSheetCsv(ofClass, cls), Readers::OwnerOnly);
            }
        });
    } catch (const DbCommitUnknownError&) {
        throw; // perhaps stored: the sheets hold the only copy of the passwords
    } catch (...) {
        for (const QString& path : written)
            QFile::remove(path);
        throw;
    }
    for (const QString& cls : classes) {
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
        if (made > 0) {
            out << QStringLiteral("Zugangskarten zum Ausdrucken: %1\n")
                       .arg(QDir::toNativeSeparators(sheets[cls].html));
            out << QStringLiteral("Zugangsdaten als Tabelle: %1\n")
                       .arg(QDir::toNativeSeparators(sheets[cls].csv));
        }
    }
    if (!written.isEmpty())
        out << QStringLiteral(
            "Die Zugangsdaten-Dateien enthalten die Passwörter: nach dem Austeilen löschen.\n");
    return 0;
}
