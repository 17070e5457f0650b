/*
 * Commands for a single pupil account (move, rename, delete, export) and the clearing of old
 * practice data. The four account commands find their pupil through onePupil() and hand the
 * account to PupilRecords for the work. Their messages take the label from the account as it was
 * read before the change. Deleting a pupil needs --ja, while clearing practice data happens at
 * once unless --probe is given.
 */
#include "admin/AccountCare.h"
#include "admin/CommandLine.h"
#include "admin/OutputFiles.h"
#include "admin/PupilRecords.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

#include <QDir>

namespace {

// Finds the account that the call names. Exactly one name is required, otherwise the caller's
// usage text is the message; --klasse narrows the search.
AccountInfo onePupil(const Call& call, Database& db, const QString& usage)
{
    const QString name = arguments(call, 2, 1, 1, usage).first();
    // first() needs a non-empty list, so this relies on find() returning at least one account or
    // throwing.
    return AccountCare(db).find({name}, call.option(QStringLiteral("klasse")).trimmed()).first();
}

// Shared by the preview and the final message of deletePupil(), so both name the same four counts.
// Each arg() fills the lowest marker still open, so the order of the calls must match the wording.
QString countsText(const PupilRowCounts& n)
{
    return QStringLiteral("%1 Anmeldungen, %2 Übungsversuche, %3 falsche Antworten, %4 "
                          "Fehlerprotokoll-Einträge")
        .arg(n.logins)
        .arg(n.progress)
        .arg(n.wrong)
        .arg(n.errorLogs);
}

} // namespace

int movePupil(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("klasse"), QStringLiteral("nach")});
    // Checked before connecting, so a call without a target class fails without touching the
    // database.
    if (!call.has(QStringLiteral("nach")))
        throw UsageError(QStringLiteral("Bitte die neue Klasse angeben: lingotak-admin konto "
                                        "versetzen NAME --nach KLASSE"));
    auto db = connectFor(call);
    const AccountInfo pupil =
        onePupil(call, *db,
                 QStringLiteral("Bitte genau ein Konto angeben: lingotak-admin konto "
                                "versetzen NAME --nach KLASSE"));
    const AccountInfo moved =
        PupilRecords(*db).moveToClass(pupil, call.option(QStringLiteral("nach")));
    // The class printed is the one in the returned account, not the text typed after --nach.
    out << QStringLiteral("%1 ist jetzt in der Klasse %2.\n")
               .arg(accountLabel(pupil), moved.className);
    return 0;
}

int renamePupil(const Call& call, QTextStream& out)
{
    allowOnly(call,
              {QStringLiteral("klasse"), QStringLiteral("vorname"), QStringLiteral("nachname")});
    auto db = connectFor(call);
    const AccountInfo pupil = onePupil(
        call, *db,
        QStringLiteral("Bitte genau ein Konto angeben: lingotak-admin konto umbenennen NAME "
                       "[--vorname TEXT] [--nachname TEXT]"));
    // Either option alone is enough; without both there is nothing to change.
    if (!call.has(QStringLiteral("vorname")) && !call.has(QStringLiteral("nachname")))
        throw UsageError(QStringLiteral("Bitte --vorname oder --nachname angeben"));
    // A name left out falls back to the stored one: with only --nachname Meier, the first name
    // passed on is pupil.firstName.
    const AccountInfo renamed =
        PupilRecords(*db).rename(pupil, call.option(QStringLiteral("vorname"), pupil.firstName),
                                 call.option(QStringLiteral("nachname"), pupil.lastName));
    out << QStringLiteral("%1 heißt jetzt %2 %3; der Anmeldename bleibt.\n")
               .arg(accountLabel(pupil), renamed.firstName, renamed.lastName);
    return 0;
}

int deletePupil(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("klasse"), QStringLiteral("ja")});
    auto db = connectFor(call);
    const AccountInfo pupil =
        onePupil(call, *db,
                 QStringLiteral("Bitte genau ein Konto angeben: lingotak-admin konto "
                                "loeschen NAME --ja"));
    PupilRecords records(*db);
    // Without --ja the rows are only counted and the call still ends with 0, so a script cannot
    // tell from the exit code that nothing was deleted.
    if (!call.isOn(QStringLiteral("ja"))) {
        out << QStringLiteral("Gelöscht würden %1 mit %2. Das kann nicht rückgängig gemacht "
                              "werden; zum Löschen den Befehl mit --ja wiederholen.\n")
                   .arg(accountLabel(pupil), countsText(records.count(pupil)));
        return 0;
    }
    // These counts come from the removal itself, not from an earlier count().
    const PupilRowCounts gone = records.remove(pupil);
    out << QStringLiteral("%1 gelöscht, mit %2.\n").arg(accountLabel(pupil), countsText(gone));
    return 0;
}

int exportPupil(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("klasse"), QStringLiteral("datei")});
    if (!call.has(QStringLiteral("datei")))
        throw UsageError(QStringLiteral("Bitte die Datei angeben: lingotak-admin konto auskunft "
                                        "NAME --datei DATEI.html"));
    auto db = connectFor(call);
    const AccountInfo pupil =
        onePupil(call, *db,
                 QStringLiteral("Bitte genau ein Konto angeben: lingotak-admin konto "
                                "auskunft NAME --datei DATEI.html"));
    // writeReportFile() returns the path, and that is what the message shows instead of the
    // option's text.
    const QString file =
        writeReportFile(call.option(QStringLiteral("datei")), PupilRecords(*db).exportHtml(pupil),
                        QStringLiteral("html"));
    out << QStringLiteral("Alle gespeicherten Daten von %1: %2 (nur für Sie lesbar)\n")
               .arg(accountLabel(pupil), QDir::toNativeSeparators(file));
    return 0;
}

int prunePractice(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("probe")});
    const QString given =
        arguments(call, 1, 1, 1,
                  QStringLiteral("Bitte die Zahl der Jahre angeben: lingotak-admin aufbewahrung "
                                 "JAHRE [--probe]"))
            .first();
    bool ok = false;
    const int years = given.toInt(&ok);
    // For text such as abc, toInt() clears ok. 0 and 51 are numbers but lie outside the range. The
    // lower bound also keeps the cut-off date at least a year back; a negative number would move
    // it into the future.
    if (!ok || years < 1 || years > 50)
        throw UsageError(QStringLiteral("„%1“ ist keine Zahl von Jahren (1 bis 50)").arg(given));
    // Counts back whole calendar years from today. Where the day does not exist in the target
    // year, Qt takes the last valid one: 29 February less one year becomes 28 February.
    const QDate before = QDate::currentDate().addYears(-years);
    auto db = connectFor(call);
    PupilRecords records(*db);
    // Both calls take the same cut-off and return the same kind of list, so the output below
    // serves the trial run and the deletion alike. In a real run the data is already gone when the
    // list is printed.
    const QList<DormantClass> classes = call.isOn(QStringLiteral("probe"))
                                            ? records.dormantClasses(before)
                                            : records.removePracticeOf(before);
    if (classes.isEmpty()) {
        out << QStringLiteral("Keine Klasse ist seit dem %1 ohne Anmeldung und Übung.\n")
                   .arg(before.toString(QStringLiteral("dd.MM.yyyy")));
        return 0;
    }
    // A class without a valid last activity date is shown as "nie".
    for (const DormantClass& c : classes)
        out << QStringLiteral("Klasse %1 (%2 Konten, zuletzt aktiv: %3): %4 Übungsversuche, %5 "
                              "falsche Antworten, %6 Anmeldungen\n")
                   .arg(c.className)
                   .arg(c.pupils)
                   .arg(c.lastActive.isValid() ? c.lastActive.toString(QStringLiteral("dd.MM.yyyy"))
                                               : QStringLiteral("nie"))
                   .arg(c.progress)
                   .arg(c.wrong)
                   .arg(c.logins);
    out << (call.isOn(QStringLiteral("probe"))
                ? QStringLiteral("Probelauf: nichts gelöscht.\n")
                : QStringLiteral("Diese Übungsdaten sind gelöscht; die Konten bleiben (einzeln "
                                 "löschen: konto loeschen).\n"));
    return 0;
}
