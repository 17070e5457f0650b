/*
 * Turns the records of a word list into checked NewWord entries, or refuses the list with the
 * problems it gathered. One table of columns feeds the label, help and header functions as well as
 * the parser, so they agree on names and order. parseWordList() settles the header first, maps
 * columns to fields, then walks the rows once. A fault in a row is added to a shared list and the
 * walk goes on; words are returned only if that list is still empty at the end.
 */
#include "admin/WordList.h"

#include "admin/AdminError.h"
#include "admin/GapRule.h"
#include "core/Text.h"
#include "trainer/Trainer.h"

#include "admin/ListHeader.h"
#include "admin/ReversedList.h"

#include <QHash>

namespace {

// The values serve as the id in wordColumns(), as the index into that table and as the index into
// the parser's map. A new column goes before Columns, which is the count, and needs its table row
// at the same place.
enum Column
{
    German,
    English,
    BeforeGerman,
    BeforeEnglish,
    NextGerman,
    NextEnglish,
    Gap,
    Columns
};

const QList<ListColumn>& wordColumns()
{
    // The rows stand in the order of the enum because columnLabel() picks a row by position; a
    // swapped pair would put the wrong name into messages. Only Deutsch and Englisch are given the
    // trailing true.
    static const QList<ListColumn> columns = {
        {German,
         QStringLiteral("Deutsch"),
         {QStringLiteral("Deutsch"), QStringLiteral("German"), QStringLiteral("Übersetzung"),
          QStringLiteral("Bedeutung"), QStringLiteral("Translation"), QStringLiteral("Meaning"),
          QStringLiteral("DE"), QStringLiteral("dt")},
         true},
        {English,
         QStringLiteral("Englisch"),
         {QStringLiteral("Englisch"), QStringLiteral("English"), QStringLiteral("Vokabel"),
          QStringLiteral("Vokabeln"), QStringLiteral("Wort"), QStringLiteral("Word"),
          QStringLiteral("EN"), QStringLiteral("engl")},
         true},
        {BeforeGerman,
         QStringLiteral("Davor Deutsch"),
         {QStringLiteral("Davor Deutsch"), QStringLiteral("Vor Deutsch"),
          QStringLiteral("Deutsch davor"), QStringLiteral("Before German")}},
        {BeforeEnglish,
         QStringLiteral("Davor Englisch"),
         {QStringLiteral("Davor Englisch"), QStringLiteral("Vor Englisch"),
          QStringLiteral("Englisch davor"), QStringLiteral("Before English")}},
        {NextGerman,
         QStringLiteral("Danach Deutsch"),
         {QStringLiteral("Danach Deutsch"), QStringLiteral("Nach Deutsch"),
          QStringLiteral("Deutsch danach"), QStringLiteral("After German")}},
        {NextEnglish,
         QStringLiteral("Danach Englisch"),
         {QStringLiteral("Danach Englisch"), QStringLiteral("Nach Englisch"),
          QStringLiteral("Englisch danach"), QStringLiteral("After English")}},
        {Gap,
         QStringLiteral("Lücke"),
         {QStringLiteral("Lücke"), QStringLiteral("Lücken"), QStringLiteral("Lückentext"),
          QStringLiteral("Lückenmuster"), QStringLiteral("Muster"), QStringLiteral("Gap"),
          QStringLiteral("Pattern"), QStringLiteral("Gap pattern")}},
    };
    return columns;
}

QString columnLabel(int column)
{
    return wordColumns().at(column).label;
}

QString quoted(const QString& text)
{
    return QStringLiteral("„%1“").arg(text);
}

} // namespace

QStringList wordListColumnLabels()
{
    QStringList labels;
    for (const ListColumn& c : wordColumns())
        labels << c.label;
    return labels;
}

// Turns the view of ListHeader around: that gives the field of a column, the result gives the
// column of a field. A line with Englisch, Deutsch and an unknown third name gives {1, 0, -1}, as
// Deutsch is column 0 and Englisch column 1.
QList<int> wordListHeaderColumns(const CsvRecord& head)
{
    const ListHeader header(head, wordColumns());
    if (!header.recognised())
        return {};
    QList<int> columns(head.fields.size(), -1);
    for (int c = 0; c < Columns; ++c)
        if (header.field(c) >= 0 && header.field(c) < columns.size())
            columns[header.field(c)] = c;
    return columns;
}

QString wordListColumns()
{
    return ListHeader::expected(wordColumns());
}

QList<NewWord> parseWordList(const QList<CsvRecord>& records)
{
    // Has to come before records.first(), which needs at least one record.
    if (records.isEmpty())
        throw InputRejected(QStringLiteral("Die Liste enthält keine Wörter."));
    const ListHeader header(records.first(), wordColumns());
    QStringList problems = header.problems();
    // Without a usable header no row can be read, so the walk is not begun. Problems of a header
    // that is recognised stay in the list and are reported together with those of the rows.
    if (!header.recognised())
        throw InputRejected(problems);
    // An unknown column refuses the list in the end but does not stop the checks. Both texts go
    // into one arg() call, so a "%3" typed into the cell is not taken for a placeholder.
    for (const QString& cell : header.unknown())
        problems.append(QStringLiteral("Zeile %1: Unbekannte Spalte %2 in der Kopfzeile (bekannt: "
                                       "%3); bitte umbenennen oder löschen.")
                            .arg(header.line())
                            .arg(quoted(cell), wordListColumns()));
    // For each column the index of its field in a row, negative when the header does not name it.
    int map[Columns];
    for (int c = 0; c < Columns; ++c)
        map[c] = header.field(c);
    const int usedColumns = header.width();
    const qsizetype firstData = 1;

    const QString allowed = answerCharacters();
    QList<NewWord> words;
    QHash<QString, int> englishLines;
    for (qsizetype r = firstData; r < records.size(); ++r) {
        const CsvRecord& rec = records.at(r);
        const int line = rec.line;
        // No value means that the header lacks the column or the row ends before it; an empty text
        // means that the cell is there but blank. The messages for „fehlt“ and „leer“ rest on this
        // difference.
        auto cell = [&](int column) -> std::optional<QString> {
            const int i = map[column];
            if (i < 0 || i >= rec.fields.size())
                return std::nullopt;
            return rec.fields.at(i).trimmed();
        };
        // Blank cells beyond the header are let through. With a header width of 2, a row of four
        // fields whose last holds text is reported once as having 4 columns; the break keeps it to
        // one message per row.
        for (qsizetype i = usedColumns; i < rec.fields.size(); ++i)
            if (!rec.fields.at(i).trimmed().isEmpty()) {
                problems.append(QStringLiteral("Zeile %1: Zu viele Spalten (%2); erwartet werden "
                                               "höchstens %3.")
                                    .arg(line)
                                    .arg(rec.fields.size())
                                    .arg(usedColumns));
                break;
            }

        NewWord w;
        w.line = line;
        // Cleared by faults that would make the gap pattern check below pointless. Each place that
        // clears it also adds a problem, so such a row cannot be returned.
        bool usable = true;
        for (int column : {German, English}) {
            const auto value = cell(column);
            if (!value) {
                problems.append(QStringLiteral("Zeile %1: Die Spalte „%2“ fehlt.")
                                    .arg(line)
                                    .arg(columnLabel(column)));
                usable = false;
            } else if (value->isEmpty()) {
                problems.append(QStringLiteral("Zeile %1: Das Wort in der Spalte „%2“ ist leer.")
                                    .arg(line)
                                    .arg(columnLabel(column)));
                usable = false;
            }
        }
        w.german = cell(German).value_or(QString());
        w.english = cell(English).value_or(QString());
        w.beforeGerman = cell(BeforeGerman).value_or(QString());
        w.beforeEnglish = cell(BeforeEnglish).value_or(QString());
        w.nextGerman = cell(NextGerman).value_or(QString());
        w.nextEnglish = cell(NextEnglish).value_or(QString());
        w.gapPattern = cell(Gap).value_or(QString());

        // The cells are trimmed already, so a line break at either end does not count, only one
        // inside the text. The row stays usable, and its other checks still run.
        for (int column = German; column < Columns; ++column) {
            const auto value = cell(column);
            if (value && hasControl(*value))
                problems.append(
                    QStringLiteral("Zeile %1: Die Spalte „%2“ enthält einen Zeilenumbruch oder ein "
                                   "Steuerzeichen.")
                        .arg(line)
                        .arg(columnLabel(column)));
        }
        // An empty English word was reported above and would only bring follow-up messages here.
        if (!w.english.isEmpty()) {
            // Exactly MaxEnglishLength characters pass: 20 are accepted, 21 are refused. The
            // message quotes at most 30 characters, so a word of 35 appears as its first 30 and an
            // ellipsis, and one of 25 in full.
            if (w.english.size() > MaxEnglishLength) {
                problems.append(
                    QStringLiteral("Zeile %1: Das englische Wort %2 ist mit %3 Zeichen zu "
                                   "lang; das Antwortfeld nimmt höchstens %4 auf.")
                        .arg(line)
                        .arg(quoted(w.english.left(30) +
                                    (w.english.size() > 30 ? QStringLiteral("…") : QString())))
                        .arg(w.english.size())
                        .arg(MaxEnglishLength));
                usable = false;
            }
            // Collects each refused character once, in the order of appearance. A character above
            // 0xFF is refused even if answerCharacters() contains it. Those below 0x20 are left to
            // the control character check above.
            QString bad;
            for (const QChar c : w.english)
                if ((c.unicode() > 0xFF || !allowed.contains(c)) && c.unicode() >= 0x20 &&
                    !bad.contains(c))
                    bad += c;
            if (!bad.isEmpty()) {
                QStringList shown;
                // Typographic apostrophes get a hint of their own, since the plain one is
                // accepted.
                for (const QChar c : bad)
                    shown.append(c == u'\u2019' || c == u'\u2018'
                                     ? quoted(QString(c)) + QStringLiteral(" (statt ' schreiben)")
                                     : quoted(QString(c)));
                problems.append(QStringLiteral("Zeile %1: Das englische Wort %2 enthält %3; das "
                                               "Antwortfeld nimmt nur Buchstaben A–Z, Ä, Ö, Ü, ß, "
                                               "Leerzeichen, ' und - an.")
                                    .arg(line)
                                    .arg(quoted(w.english))
                                    .arg(shown.join(QStringLiteral(", "))));
                usable = false;
            }
            if (const QString trait = germanTrait(w.english); !trait.isEmpty()) {
                problems.append(
                    QStringLiteral(
                        "Zeile %1: In der Spalte „Englisch“ steht %2 (%3): die Liste ist "
                        "vermutlich vertauscht. Bitte in der Kopfzeile „Englisch“ über "
                        "die englischen und „Deutsch“ über die deutschen Wörter "
                        "schreiben.")
                        .arg(line)
                        .arg(quoted(w.english), trait));
                usable = false;
            }
            const auto seen = englishLines.constFind(w.english);
            if (seen != englishLines.cend())
                problems.append(
                    QStringLiteral("Zeile %1: Das englische Wort %2 steht schon in Zeile %3.")
                        .arg(line)
                        .arg(quoted(w.english))
                        .arg(*seen));
            else
                englishLines.insert(w.english, line);
        }
        if (usable) {
            // Has to be set before the pattern is filled in below; afterwards a generated pattern
            // would look like one from the list.
            w.gapGiven = !w.gapPattern.isEmpty();
            if (w.gapPattern.isEmpty()) {
                w.gapPattern = makeGapPattern(w.english);
            } else if (const QString why = gapPatternProblem(w.gapPattern, w.english);
                       !why.isEmpty()) {
                problems.append(
                    QStringLiteral("Zeile %1: Das Lückenmuster %2 passt nicht zu %3: %4.")
                        .arg(line)
                        .arg(quoted(w.gapPattern), quoted(w.english), why));
            }
        }
        // Rows with problems are added too, so that the count and the line number in the length
        // message below match the list as the user sees it.
        words.append(w);
    }

    // Reached with a header and no rows after it; if the header had problems, those are reported
    // instead.
    if (words.isEmpty() && problems.isEmpty())
        problems.append(QStringLiteral("Die Liste enthält keine Wörter."));
    if (words.size() > MaxWordsPerExercise) {
        // Rounds up: 23 words give (23 + 9) / 10 = 3 lists. The line named in the message is that
        // of the eleventh word, the first that no longer fits.
        const qsizetype parts = (words.size() + MaxWordsPerExercise - 1) / MaxWordsPerExercise;
        problems.append(
            QStringLiteral("Die Liste hat %1 Wörter, der Trainer übt aber höchstens %2 je "
                           "Übung. Bitte teilen Sie die Liste in %3 Listen auf (z. B. ab "
                           "Zeile %4 eine neue Liste).")
                .arg(words.size())
                .arg(MaxWordsPerExercise)
                .arg(parts)
                .arg(words.at(MaxWordsPerExercise).line));
    }
    if (!problems.isEmpty())
        throw InputRejected(problems);
    return words;
}
