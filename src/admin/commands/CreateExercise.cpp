/*
 * Creates an exercise from a word list: the title is checked, the CSV records become words, the
 * words are shown as a table, and the exercise is then stored with its sounds. The table is
 * printed before the --probe test, so a trial run shows the same words that a real run would
 * store, and it needs no database connection.
 */
#include "admin/CommandLine.h"
#include "admin/Csv.h"
#include "admin/ExerciseCreator.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

#include <QDir>
#include <QRegularExpression>

int createExercise(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("titel"), QStringLiteral("ordner"), QStringLiteral("archiv"),
                     QStringLiteral("probe")});
    const QString list = arguments(call, 2, 1, 1,
                                   QStringLiteral("Bitte genau eine Wortliste angeben: "
                                                  "lingotak-admin uebung anlegen LISTE.csv"))
                             .first();
    const QString title = call.option(QStringLiteral("titel")).trimmed();
    // The title was trimmed first, so blanks and line breaks at its ends do not count. 200
    // characters pass and 201 are refused, as is a tab or line break inside; an empty title
    // passes.
    if (title.size() > 200 || title.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))))
        throw UsageError(QStringLiteral("Der Titel darf höchstens 200 Zeichen lang sein und keine "
                                        "Steuerzeichen enthalten"));
    const CsvTable table = readCsvFile(list);
    if (!table.notice.isEmpty())
        out << table.notice << u'\n';
    const QList<NewWord> words = parseWordList(table.records);
    out << QStringLiteral("Wörter (englisch, Lückenmuster für Stufe 2, deutsch):\n")
        << wordTable(words);
    if (call.isOn(QStringLiteral("probe"))) {
        out << QStringLiteral("Probelauf: nichts gespeichert. Ohne --probe wird die Übung mit "
                              "%1 Wörtern angelegt.\n")
                   .arg(words.size());
        return 0;
    }
    auto db = connectFor(call);
    // The folder and archive options go in as given; the paths printed below are those that
    // create() returns.
    const CreatedExercise made = ExerciseCreator(*db).create(
        words, title, call.option(QStringLiteral("ordner")), call.option(QStringLiteral("archiv")));
    out << QStringLiteral("Übung angelegt mit %1 Wörtern.\n").arg(words.size());
    out << QStringLiteral("Klänge: %1\n").arg(QDir::toNativeSeparators(made.soundFolder));
    out << QStringLiteral(
               "Sicherung der Klänge (die Schülerrechner holen sie aus der Datenbank): %1\n")
               .arg(QDir::toNativeSeparators(made.archive));
    out << QStringLiteral("Code: %1\n").arg(made.code);
    return 0;
}
