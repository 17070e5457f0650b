/*
 * Corrects an exercise in place, either from a whole corrected list, from single fields of one
 * word, or by its title. The ways end in a list of corrected words in stored order, which
 * changeOf() compares with the stored one. The difference is printed first and only then applied,
 * so a trial run shows the same text and stops before saving. Words are matched by position, and
 * therefore the number of words must not change.
 */
#include "admin/AdminError.h"
#include "admin/CommandLine.h"
#include "admin/Csv.h"
#include "admin/ExerciseCatalogue.h"
#include "admin/commands/Commands.h"
#include "store/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The field options of one word, with the header names of their columns.
const QList<std::pair<QString, QString>> FieldOptions = {
    {QStringLiteral("deutsch"), QStringLiteral("Deutsch")},
    {QStringLiteral("englisch"), QStringLiteral("Englisch")},
    {QStringLiteral("davor-deutsch"), QStringLiteral("Davor Deutsch")},
    {QStringLiteral("davor-englisch"), QStringLiteral("Davor Englisch")},
    {QStringLiteral("danach-deutsch"), QStringLiteral("Danach Deutsch")},
    {QStringLiteral("danach-englisch"), QStringLiteral("Danach Englisch")},
    {QStringLiteral("luecke"), QStringLiteral("Lücke")}};

// The order must be that of FieldOptions, which supplies the header line for these cells and the
// index by which a single cell is replaced. The gap is passed separately so that the caller can
// leave it blank.
QStringList cellsOf(const NewWord& w, const QString& gap)
{
    return {w.german, w.english, w.beforeGerman, w.beforeEnglish, w.nextGerman, w.nextEnglish, gap};
}

// Finds the word meant by --wort and returns its position counted from 1. Text that reads as a
// number is taken as a position, so a word made up of digits can only be chosen by its position.
int positionOf(const QString& wanted, const QList<StoredWord>& stored)
{
    bool isNumber = false;
    const int n = wanted.toInt(&isNumber);
    if (isNumber) {
        // For ten words 1 to 10 are valid; 0 and 11 are refused.
        if (n < 1 || n > stored.size())
            throw UsageError(QStringLiteral("--wort %1: die Übung hat die Wörter 1 bis %2")
                                 .arg(wanted)
                                 .arg(stored.size()));
        return n;
    }
    // Upper and lower case are ignored here, while parseWordList() treats "House" and "house" as
    // two words. A list may thus hold both, say at 2 and 5; fits is then {2, 5} and the user has
    // to give the number.
    QList<int> fits;
    for (qsizetype i = 0; i < stored.size(); ++i)
        if (stored.at(i).word.english.compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
            fits.append(int(i) + 1);
    if (fits.size() != 1)
        throw InputRejected(QStringLiteral("--wort %1: %2; bitte die Nummer des Wortes angeben "
                                           "(1 bis %3).")
                                .arg(wanted, fits.isEmpty()
                                                 ? QStringLiteral("kein Wort der Übung heißt so")
                                                 : QStringLiteral("mehrere Wörter heißen so"))
                                .arg(stored.size()));
    return fits.first();
}

// The corrected words from single field options: the stored list with the fields of
// one word replaced, checked by the same rules as a new list. A changed English word
// without a new pattern gets a new one.
QList<NewWord> correctedFromOptions(const Call& call, const QList<StoredWord>& stored)
{
    const int position = positionOf(call.option(QStringLiteral("wort")), stored);
    QList<CsvRecord> records;
    CsvRecord head;
    head.line = 0;
    for (const auto& [option, column] : FieldOptions)
        head.fields << column;
    records << head;
    // The other words go through the check too, since a duplicate shows only against the whole
    // list.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const NewWord& w = stored.at(i).word;
        CsvRecord rec;
        rec.line = int(i) + 1;
        if (rec.line != position) {
            rec.fields = cellsOf(w, w.gapPattern);
        } else {
            // The old pattern belongs to the old English word. A blank cell makes parseWordList()
            // build a new one; giving the same word again keeps the stored pattern.
            const bool newEnglish = call.has(QStringLiteral("englisch")) &&
                                    call.option(QStringLiteral("englisch")).trimmed() != w.english;
            rec.fields = cellsOf(w, newEnglish ? QString() : w.gapPattern);
            // Runs after the pattern was blanked, so a pattern given with --luecke wins over the
            // generated one. An option given with an empty value empties its field; for Deutsch or
            // Englisch the check then refuses it.
            for (qsizetype f = 0; f < FieldOptions.size(); ++f)
                if (call.has(FieldOptions.at(f).first))
                    rec.fields[f] = call.option(FieldOptions.at(f).first);
        }
        records << rec;
    }
    try {
        return parseWordList(records);
    } catch (const InputRejected& e) {
        // The user gave no file, so a message that begins with "Zeile 3:" is turned into "Wort
        // 3:", which is the position. Messages without that beginning pass unchanged. The loop
        // copies each text because replace() alters it.
        QStringList problems;
        static const QRegularExpression line(QStringLiteral("^Zeile (\\d+):"));
        for (QString p : e.problems())
            problems << p.replace(line, QStringLiteral("Wort \\1:"));
        throw InputRejected(problems);
    }
}

// One side of a neighbouring pair is enough for it to be shown; the other side then appears as
// empty quotes.
QString shown(const NewWord& w)
{
    QString text = QStringLiteral("%1 (%2, Lücke %3)").arg(w.english, w.german, w.gapPattern);
    const QString before =
        w.beforeEnglish.isEmpty() && w.beforeGerman.isEmpty()
            ? QString()
            : QStringLiteral(" davor „%1“/„%2“").arg(w.beforeGerman, w.beforeEnglish);
    const QString after =
        w.nextEnglish.isEmpty() && w.nextGerman.isEmpty()
            ? QString()
            : QStringLiteral(" danach „%1“/„%2“").arg(w.nextGerman, w.nextEnglish);
    return text + before + after;
}

} // namespace

int changeExercise(const Call& call, QTextStream& out)
{
    QStringList allowed{QStringLiteral("wort"), QStringLiteral("titel"), QStringLiteral("ordner"),
                        QStringLiteral("archiv"), QStringLiteral("probe")};
    for (const auto& [option, column] : FieldOptions)
        allowed << option;
    allowOnly(call, allowed);
    const QStringList args =
        arguments(call, 2, 1, 2,
                  QStringLiteral("Bitte den Code und, wenn gewünscht, eine berichtigte Liste "
                                 "angeben: lingotak-admin uebung aendern CODE [LISTE.csv]"));
    // The three checks below sort out the combinations: a field needs --wort, --wort needs a field
    // and excludes a list, and without list or --wort there must be a title. The title may
    // accompany either of the other two.
    bool fieldGiven = false;
    for (const auto& [option, column] : FieldOptions)
        fieldGiven = fieldGiven || call.has(option);
    if (fieldGiven && !call.has(QStringLiteral("wort")))
        throw UsageError(QStringLiteral("Bitte mit --wort NR angeben, welches Wort sich ändert"));
    if (call.has(QStringLiteral("wort")) && (!fieldGiven || args.size() == 2))
        throw UsageError(QStringLiteral("--wort braucht ein Feld (z. B. --englisch) und keine "
                                        "Liste"));
    if (args.size() == 1 && !call.has(QStringLiteral("wort")) && !call.has(QStringLiteral("titel")))
        throw UsageError(QStringLiteral("Nichts zu ändern: bitte eine berichtigte Liste, --wort "
                                        "mit einem Feld oder --titel angeben"));

    // The list is read before the database is asked.
    CsvTable table;
    if (args.size() == 2) {
        table = readCsvFile(args.at(1));
        if (!table.notice.isEmpty())
            out << table.notice << u'\n';
    }
    auto db = connectFor(call);
    ExerciseCatalogue catalogue(*db);
    const ExerciseSummary exercise = catalogue.find(args.at(0));
    const QList<StoredWord> stored = catalogue.words(exercise.id);

    QList<NewWord> corrected;
    if (args.size() == 2) {
        corrected = parseWordList(table.records);
        // changeOf() gets both lists in order, so a missing row would shift the words after it and
        // set them against the wrong ones. Nine rows for ten stored words are therefore refused.
        if (corrected.size() != stored.size())
            throw InputRejected(
                QStringLiteral("Die berichtigte Liste hat %1 Wörter, die Übung %2 hat %3. Eine "
                               "Berichtigung behält jedes Wort an seinem Platz: bitte dieselben "
                               "Wörter in derselben Reihenfolge angeben (für andere Wörter eine "
                               "neue Übung anlegen).")
                    .arg(corrected.size())
                    .arg(exercise.code)
                    .arg(stored.size()));
    } else if (call.has(QStringLiteral("wort"))) {
        corrected = correctedFromOptions(call, stored);
    } else {
        // With only a new title the stored words stand in as the corrected ones and skip the
        // parser, so an old word that breaks a present rule does not block the title.
        for (const StoredWord& s : stored)
            corrected << s.word;
    }
    ExerciseChange change = changeOf(stored, corrected);
    if (call.has(QStringLiteral("titel"))) {
        change.title = call.option(QStringLiteral("titel")).trimmed();
        // Measured after trimming: 200 characters pass, 201 do not. An empty title is accepted and
        // removes the present one.
        if (change.title.size() > 200 ||
            change.title.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))))
            throw UsageError(QStringLiteral("Der Titel darf höchstens 200 Zeichen lang sein und "
                                            "keine Steuerzeichen enthalten"));
        // A title equal to the stored one does not count as a change, so the command can still end
        // with nothing to do.
        change.titleChanges = change.title != exercise.title;
    }
    // Returns before the folder and the archive are worked out, so repeating a correction that is
    // already stored creates nothing.
    if (change.isEmpty()) {
        out << QStringLiteral("Übung %1: nichts zu ändern, alles ist schon so.\n")
                   .arg(exercise.code);
        return 0;
    }
    out << QStringLiteral("Übung %1%2:\n")
               .arg(exercise.code, exercise.title.isEmpty()
                                       ? QString()
                                       : QStringLiteral(" „%1“").arg(exercise.title));
    for (const ExerciseChange::Word& w : change.words)
        out << QStringLiteral("  Wort %1: %2\n        → %3%4\n")
                   .arg(w.position)
                   .arg(shown(w.before.word), shown(w.after),
                        w.soundsChange ? QStringLiteral(" (neue Klänge)") : QString());
    if (change.titleChanges)
        out << QStringLiteral("  Titel: „%1“ → „%2“\n").arg(exercise.title, change.title);
    // Placed after the listing and before apply(). The checks above have run by now, so a trial
    // run fails on the same input errors as a real one.
    if (call.isOn(QStringLiteral("probe"))) {
        out << QStringLiteral("Probelauf: nichts gespeichert.\n");
        return 0;
    }
    // A relative name is resolved against the current folder, so the messages at the end show full
    // paths.
    const QString folder =
        QFileInfo(call.option(QStringLiteral("ordner"), QStringLiteral("Sounds-") + exercise.code))
            .absoluteFilePath();
    // By default the archive lies beside the sound folder, not inside it. For the code K7 and the
    // folder /tmp/neu it is /tmp/Sounds-K7-Korrektur.tar.
    const QString archive =
        call.has(QStringLiteral("archiv"))
            ? QFileInfo(call.option(QStringLiteral("archiv"))).absoluteFilePath()
            : QFileInfo(folder).dir().filePath(
                  QStringLiteral("Sounds-%1-Korrektur.tar").arg(exercise.code));
    catalogue.apply(exercise, change, folder, archive);
    // Counts the words only, so a change of the title alone reports 0 words.
    out << QStringLiteral("Übung %1 geändert: %2 Wörter; Code, Wortnummern und Ergebnisse "
                          "bleiben.\n")
               .arg(exercise.code)
               .arg(change.words.size());
    // The folder and archive are named only if at least one word gets new sounds; after a changed
    // translation, for instance, the paths could point to nothing.
    const bool newSounds =
        std::any_of(change.words.cbegin(), change.words.cend(),
                    [](const ExerciseChange::Word& w) { return w.soundsChange; });
    if (newSounds) {
        out << QStringLiteral("Neue Klänge: %1\n").arg(QDir::toNativeSeparators(folder));
        out << QStringLiteral("Sicherung der neuen Klänge (die Schülerrechner holen sie aus der "
                              "Datenbank): %1\n")
                   .arg(QDir::toNativeSeparators(archive));
    }
    return 0;
}
