/*
 * Collects the wrong answers of one exercise from the database and renders them as terminal text,
 * HTML or CSV. load() fills an ExerciseMistakes in steps: exercise, number of practising pupils,
 * word list, counts per stage, then the wrong forms, which it has classified and aligned by the
 * functions of Mistakes.h. The renderers only read that structure and rely on its forms being
 * sorted. The SQL is assembled from fragments with "?" placeholders, so each helper that adds a
 * fragment also appends its values, and the calls must follow the order of the fragments in the
 * statement.
 */
#include "admin/MistakeReport.h"

#include "admin/AdminError.h"
#include "admin/LoginSheet.h"
#include "admin/OutputFiles.h"
#include "store/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace {

// Shared by the terminal table and the HTML page, so that both state the same limit of the counts.
// In the example "Wensday" has 7 letters and "Wednesday" 9, which is two shorter.
const QString NotRecorded = QStringLiteral(
    "Nicht gezählt: Antworten, die zwei oder mehr Buchstaben kürzer oder drei oder mehr "
    "länger als das Wort sind (z. B. „Wensday“ für „Wednesday“), speichert der Trainer nicht; "
    "ein Wort kann also öfter falsch geschrieben worden sein, als hier steht.");

// The date condition on a wrong-answer row l: a progress row of the same login,
// pupil and exercise lies in the range.
QString rangeCondition(const QDate& from, const QDate& to, QVariantList& values)
{
    // With both ends open there is no condition at all, so wrong answers without any progress row
    // count too.
    if (!from.isValid() && !to.isValid())
        return {};
    // The fragment relies on the outer query naming its wrong-answer table l. Both bounds sit
    // inside one EXISTS, so a single progress row has to satisfy them together; two rows, one
    // before and one after the range, don't make an answer count.
    QString sql = QStringLiteral(
        " AND EXISTS (SELECT 1 FROM usr_running_exercise e WHERE e.usr_login_id = l.usr_login_id"
        " AND e.usr_data_id = l.usr_data_id AND e.type_exercise_id = l.type_exercise_id");
    // Each bound is appended to values right after its placeholder is added, from before to.
    // Swapping one pair without the other would bind the dates to the wrong comparison.
    if (from.isValid()) {
        sql += QStringLiteral(" AND e.date_in >= ?::date");
        values.append(from);
    }
    if (to.isValid()) {
        sql += QStringLiteral(" AND e.date_in <= ?::date");
        values.append(to);
    }
    return sql + u')';
}

// The condition on a row's pupil column for the scope.
QString scopeCondition(const QString& column, const MistakeScope& scope, QVariantList& values)
{
    // A pupil id takes precedence over a class name; when both are set, the class is ignored. With
    // neither, the result is empty and everyone counts.
    if (scope.pupilId != 0) {
        values.append(scope.pupilId);
        // The column name is pasted into the SQL as text, so it must be a literal from this code,
        // as it is in the calls below. The id and the class name are bound as values instead.
        return QStringLiteral(" AND %1 = ?::integer").arg(column);
    }
    if (!scope.className.isEmpty()) {
        values.append(scope.className);
        return QStringLiteral(" AND %1 IN (SELECT d.usr_data_id FROM usr_data d WHERE "
                              "d.usr_class = ?)")
            .arg(column);
    }
    return {};
}

QString pad(const QString& text, int width)
{
    // Longer text is returned whole rather than cut, so a long word pushes the columns after it to
    // the right but stays readable.
    return text.size() >= width ? text : text + QString(width - text.size(), u' ');
}

QString rangeText(const ExerciseMistakes& r)
{
    // An open end is shown as "…", so a range with only a start reads like "01.03.2024 bis …".
    if (!r.from.isValid() && !r.to.isValid())
        return QStringLiteral("alle Tage");
    return QStringLiteral("%1 bis %2")
        .arg(r.from.isValid() ? r.from.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("…"),
             r.to.isValid() ? r.to.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("…"));
}

QString alignmentHtml(const QList<AlignStep>& steps)
{
    QString html;
    for (const AlignStep& s : steps) {
        // Both texts are escaped before they enter the markup, because they land in element
        // content and also in the quoted title attribute.
        const QString e = s.expected.toHtmlEscaped();
        const QString w = s.written.toHtmlEscaped();
        switch (s.kind) {
        case AlignStep::Same:
            html += e;
            break;
        case AlignStep::Replaced:
            html += QStringLiteral("<span class=\"rep\" title=\"%1 statt %2\">%1</span>").arg(w, e);
            break;
        // A missing letter has no written counterpart, so the expected one is shown and the style
        // strikes it through. The other kinds of difference show what the pupil wrote.
        case AlignStep::Missing:
            html += QStringLiteral("<span class=\"mis\" title=\"%1 fehlt\">%1</span>").arg(e);
            break;
        case AlignStep::Inserted:
            html += QStringLiteral("<span class=\"ins\" title=\"%1 zu viel\">%1</span>").arg(w);
            break;
        case AlignStep::Swapped:
            html += QStringLiteral("<span class=\"swp\" title=\"%1 statt %2\">%1</span>").arg(w, e);
            break;
        }
    }
    return html;
}

} // namespace

ExerciseMistakes MistakeReport::load(const QString& code, const QDate& from, const QDate& to,
                                     const MistakeScope& scope)
{
    ExerciseMistakes r;
    // The code is normalised before the lookup and kept in that form in the report, so headings
    // and file names show it in upper case whatever was typed.
    r.code = code.trimmed().toUpper();
    r.from = from;
    r.to = to;
    r.scope = scope.label;
    // Should several exercises carry the same code, the one with the lowest id is used.
    Rows lesson = m_db.execRepeatable(QStringLiteral("SELECT * FROM lesson_to_code WHERE code = ? "
                                                     "ORDER BY lesson_to_code_id LIMIT 1"),
                                      {r.code});
    if (lesson.isEmpty())
        throw InputRejected(QStringLiteral("Den Übungscode „%1“ gibt es nicht.").arg(r.code));
    r.lessonId = lesson.integer(QStringLiteral("lesson_to_code_id"));
    r.title = lesson.text(QStringLiteral("title"));

    // The values list starts with the exercise id because its placeholder comes first in the
    // statement; the dates and the scope follow in the order in which their fragments are added.
    QVariantList values{r.lessonId};
    QString practisedSql = QStringLiteral("SELECT count(DISTINCT usr_data_id) AS pupils FROM "
                                          "usr_running_exercise WHERE type_exercise_id = ?");
    if (from.isValid()) {
        practisedSql += QStringLiteral(" AND date_in >= ?::date");
        values.append(from);
    }
    if (to.isValid()) {
        practisedSql += QStringLiteral(" AND date_in <= ?::date");
        values.append(to);
    }
    practisedSql += scopeCondition(QStringLiteral("usr_data_id"), scope, values);
    // An aggregate without GROUP BY yields exactly one row, even when nobody practised, so the
    // count is read without testing for an empty result.
    r.practised = m_db.execRepeatable(practisedSql, values).integer(QStringLiteral("pupils"));

    Rows words = m_db.execRepeatable(
        QStringLiteral("SELECT word_exercise_id, word_english, word_german FROM "
                       "word_exercise WHERE lesson = ? ORDER BY word_exercise_id"),
        {r.lessonId});
    // Maps a word id to its position in r.words. Positions stay valid while the list grows,
    // whereas pointers to its elements could dangle after a reallocation.
    QHash<int, qsizetype> index;
    // Words come from the exercise, not from the mistakes, so a word that nobody got wrong stays
    // in the report with zero counts. Each word gets the number of pupils who practised the
    // exercise as a whole.
    for (; !words.atEnd(); words.next()) {
        WordMistakes w;
        w.wordId = words.integer(QStringLiteral("word_exercise_id"));
        w.english = words.text(QStringLiteral("word_english"));
        w.german = words.text(QStringLiteral("word_german"));
        w.practised = r.practised;
        index.insert(w.wordId, r.words.size());
        r.words.append(w);
    }

    QVariantList stageValues{r.lessonId};
    // The range must be added before the scope: both append to stageValues, and the text is placed
    // after the exercise id in the same order.
    QString stageRange = rangeCondition(from, to, stageValues);
    stageRange += scopeCondition(QStringLiteral("l.usr_data_id"), scope, stageValues);
    // Grouped by word and stage, the distinct count is per stage. A pupil who got a word wrong in
    // stages 1 and 2 counts once in each, so adding up the stages does not give a number of
    // pupils.
    Rows stages = m_db.execRepeatable(
        QStringLiteral(
            "SELECT l.word_exercise_id, l.exercise_level, count(DISTINCT l.usr_data_id) AS "
            "pupils, count(*) AS answers FROM usr_running_login l "
            "WHERE l.type_exercise_id = ?%1 GROUP BY 1, 2")
            .arg(stageRange),
        stageValues);
    for (; !stages.atEnd(); stages.next()) {
        const auto it = index.constFind(stages.integer(QStringLiteral("word_exercise_id")));
        const int stage = stages.integer(QStringLiteral("exercise_level"));
        // Rows for words that are no longer in the word list, and stages outside 1 to 3, are
        // dropped. The stage test also protects the arrays below, where stage 1 is stored at index
        // 0 and stage 3 at index 2.
        if (it == index.cend() || stage < 1 || stage > 3)
            continue;
        r.words[*it].wrongPupils[stage - 1] = stages.integer(QStringLiteral("pupils"));
        r.words[*it].wrongAnswers[stage - 1] = stages.integer(QStringLiteral("answers"));
    }

    // The forms need a value list of their own, since the fragments append to the list they are
    // given and a reused one would hold more values than placeholders.
    QVariantList formValues{r.lessonId};
    QString formRange = rangeCondition(from, to, formValues);
    formRange += scopeCondition(QStringLiteral("l.usr_data_id"), scope, formValues);
    // This query groups by the written text instead of the stage, so the counts of a form cover
    // all stages together. The text is compared as stored: forms that differ only in case stay
    // separate.
    Rows forms = m_db.execRepeatable(
        QStringLiteral("SELECT l.word_exercise_id, l.usr_input, count(*) AS answers, "
                       "count(DISTINCT l.usr_data_id) AS pupils FROM usr_running_login l "
                       "WHERE l.type_exercise_id = ?%1 GROUP BY 1, 2")
            .arg(formRange),
        formValues);
    for (; !forms.atEnd(); forms.next()) {
        const auto it = index.constFind(forms.integer(QStringLiteral("word_exercise_id")));
        if (it == index.cend())
            continue;
        WordMistakes& w = r.words[*it];
        WrongForm f;
        f.written = forms.text(QStringLiteral("usr_input"));
        f.answers = forms.integer(QStringLiteral("answers"));
        f.pupils = forms.integer(QStringLiteral("pupils"));
        // classifyMistake() trims its arguments itself, but alignSpelling() compares every
        // character it gets, so blanks at the ends are removed here. Otherwise a trailing blank
        // would show up as an inserted letter.
        f.type = classifyMistake(f.written, w.english);
        f.alignment = alignSpelling(f.written.trimmed(), w.english.trimmed());
        w.forms.append(f);
    }
    // The renderers show the first topForms entries, so the most frequent must come first. Equal
    // counts are ordered by the text, which keeps the output the same from run to run whatever
    // order the database returns.
    for (WordMistakes& w : r.words)
        std::sort(w.forms.begin(), w.forms.end(), [](const WrongForm& a, const WrongForm& b) {
            return a.answers != b.answers ? a.answers > b.answers : a.written < b.written;
        });
    return r;
}

QStringList MistakeReport::practisedCodes(const MistakeScope& scope, const QDate& from,
                                          const QDate& to)
{
    QVariantList values;
    // EXISTS rather than a join lists an exercise once, however many progress rows it has. The
    // bracket stays open until the date and scope conditions have been added inside it.
    QString sql = QStringLiteral("SELECT c.code FROM lesson_to_code c WHERE EXISTS (SELECT 1 FROM "
                                 "usr_running_exercise e WHERE e.type_exercise_id = "
                                 "c.lesson_to_code_id");
    if (from.isValid()) {
        sql += QStringLiteral(" AND e.date_in >= ?::date");
        values.append(from);
    }
    if (to.isValid()) {
        sql += QStringLiteral(" AND e.date_in <= ?::date");
        values.append(to);
    }
    sql += scopeCondition(QStringLiteral("e.usr_data_id"), scope, values);
    sql += QStringLiteral(") ORDER BY c.lesson_to_code_id");
    QStringList codes;
    for (Rows rows = m_db.execRepeatable(sql, values); !rows.atEnd(); rows.next())
        codes << rows.text(QStringLiteral("code"));
    // No match is reported as an exception, so a list that is returned holds at least one code.
    if (codes.isEmpty())
        throw InputRejected(
            QStringLiteral("%1 hat %2 keine Übung geübt.")
                .arg(scope.label.isEmpty() ? QStringLiteral("Niemand") : scope.label,
                     from.isValid() || to.isValid() ? QStringLiteral("in diesem Zeitraum")
                                                    : QStringLiteral("bisher")));
    return codes;
}

// Builds the table line by line with pad(), so columns line up as long as the texts fit their
// widths. A stage cell reads "3/12" when 3 of 12 practising pupils got the word wrong.
QString mistakesTable(const ExerciseMistakes& r, int topForms)
{
    QString t;
    t += QStringLiteral("Übung %1%2 – %3%4, Übende: %5\n")
             .arg(r.code, r.title.isEmpty() ? QString() : QStringLiteral(" „%1“").arg(r.title),
                  rangeText(r), r.scope.isEmpty() ? QString() : QStringLiteral(", ") + r.scope)
             .arg(r.practised);
    t += QStringLiteral("\n%1 %2 %3 %4 %5\n")
             .arg(pad(QStringLiteral("Wort"), 20), pad(QStringLiteral("Deutsch"), 20),
                  pad(QStringLiteral("Stufe 1"), 9), pad(QStringLiteral("Stufe 2"), 9),
                  QStringLiteral("Stufe 3"));
    t += QString(75, u'-') + u'\n';
    for (const WordMistakes& w : r.words) {
        QStringList stages;
        for (int s = 0; s < 3; ++s)
            stages.append(pad(QStringLiteral("%1/%2").arg(w.wrongPupils[s]).arg(w.practised), 9));
        // The last stage cell is padded like the others, so trimming removes the blanks at the end
        // of the line.
        t += QStringLiteral("%1 %2 %3\n")
                 .arg(pad(w.english, 20), pad(w.german, 20), stages.join(u' ').trimmed());
        // Only the first topForms forms are listed, the most frequent ones after the sorting in
        // load(). With 8 forms and a limit of 5, the line below the loop reports 3 more.
        for (qsizetype i = 0; i < w.forms.size() && i < topForms; ++i) {
            const WrongForm& f = w.forms.at(i);
            t += QStringLiteral("    %1 %2× %3 %4\n")
                     .arg(pad(f.written, 20), QString::number(f.answers).rightJustified(4),
                          pad(alignmentText(f.alignment), 30), mistakeTypeName(f.type));
        }
        if (w.forms.size() > topForms)
            t += QStringLiteral("    … %1 weitere falsche Formen\n").arg(w.forms.size() - topForms);
    }
    // This legend explains the marks that alignmentText() produces; a change to them there has to
    // be made here as well.
    t += QStringLiteral(
             "\nStufe: wie viele der Übenden das Wort in der Stufe falsch schrieben.\n"
             "Vergleich: [o→a] ersetzt, (-p) fehlt, (+e) zu viel, <ie↔ei> vertauscht.\n") +
         NotRecorded + u'\n';
    return t;
}

// Styles and charts are embedded, so the page needs no other file. Texts from the database are
// escaped before they are inserted, and the class names in the style block have to match those
// used by alignmentHtml().
QByteArray mistakesHtml(const ExerciseMistakes& r, int topForms)
{
    QString h =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>Lingotak – Fehler in Übung %1</title>\n<style>\n"
            "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
            "section { margin-bottom: 2em; break-inside: avoid; }\n"
            "h2 { font-size: 1.2em; margin-bottom: 0.2em; }\n"
            "table { border-collapse: collapse; margin-top: 0.5em; }\n"
            "td, th { padding: 2px 10px 2px 0; text-align: left; }\n"
            ".cmp { font-family: monospace; font-size: 1.1em; }\n"
            ".rep { background: #fbd; } .mis { color: #c00; text-decoration: line-through; }\n"
            ".ins { background: #ffd27f; } .swp { background: #bdf; }\n"
            "</style>\n</head>\n<body>\n<h1>Fehler in Übung %1%2</h1>\n"
            "<p>%3 · Übende: %4</p>\n"
            "<p>Vergleich: <span class=\"cmp\"><span class=\"rep\">x</span></span> statt eines "
            "Buchstabens, "
            "<span class=\"cmp\"><span class=\"mis\">x</span></span> fehlt, "
            "<span class=\"cmp\"><span class=\"ins\">x</span></span> zu viel, "
            "<span class=\"cmp\"><span class=\"swp\">xy</span></span> vertauscht.</p>\n"
            "<p>%5</p>\n")
            .arg(r.code.toHtmlEscaped(),
                 r.title.isEmpty() ? QString()
                                   : QStringLiteral(" „%1“").arg(r.title.toHtmlEscaped()),
                 (rangeText(r) + (r.scope.isEmpty() ? QString() : QStringLiteral(" · ") + r.scope))
                     .toHtmlEscaped())
            .arg(r.practised)
            .arg(NotRecorded.toHtmlEscaped());
    for (const WordMistakes& w : r.words) {
        h += QStringLiteral("<section>\n<h2>%1 <small>(%2)</small></h2>\n")
                 .arg(w.english.toHtmlEscaped(), w.german.toHtmlEscaped());
        // Bars: the three stages (pupils wrong of those who practised), then the forms.
        const qsizetype forms = std::min<qsizetype>(w.forms.size(), topForms);
        // Starts at 1 so that the bar calculation can't divide by zero. Only the forms shown are
        // considered, so the longest bar belongs to the most frequent one and fills the full
        // width.
        int maxForm = 1;
        for (qsizetype i = 0; i < forms; ++i)
            maxForm = std::max(maxForm, w.forms.at(i).answers);
        const int rowH = 22, labelW = 170, barW = 320;
        // Three stage rows plus one per form, the gap of 12 between the groups and a margin of 4.
        // Two forms give 5 * 22 + 12 + 4 = 126; without forms it is 3 * 22 + 4 = 70. The steps of
        // y below must add up to the same height.
        const int height = int(3 + forms) * rowH + (forms > 0 ? 12 : 0) + 4;
        QString svg =
            QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                           "role=\"img\" aria-label=\"Fehler bei %3\" font-family=\"sans-serif\" "
                           "font-size=\"13\">\n")
                .arg(labelW + barW + 90)
                .arg(height)
                .arg(w.english.toHtmlEscaped());
        int y = 2;
        for (int s = 0; s < 3; ++s) {
            // An exercise nobody practised gives a share of 0 instead of a division by zero.
            // Otherwise 3 of 12 pupils give 0.25, a red bar of 80 out of 320 over the grey one.
            const double share = w.practised > 0 ? double(w.wrongPupils[s]) / w.practised : 0.0;
            // Each arg() call fills the lowest marker still left, so the calls must stay in the
            // order %1 to %9. Markers used twice, such as the bar position %3 and %4, are replaced
            // together.
            svg += QStringLiteral(
                       "<text x=\"0\" y=\"%1\">Stufe %2</text>"
                       "<rect x=\"%3\" y=\"%4\" width=\"%5\" height=\"16\" fill=\"#eee\"/>"
                       "<rect x=\"%3\" y=\"%4\" width=\"%6\" height=\"16\" fill=\"#d9534f\"/>"
                       "<text x=\"%7\" y=\"%1\">%8 von %9</text>\n")
                       .arg(y + 13)
                       .arg(s + 1)
                       .arg(labelW)
                       .arg(y)
                       .arg(barW)
                       .arg(int(share * barW))
                       .arg(labelW + barW + 6)
                       .arg(w.wrongPupils[s])
                       .arg(w.practised);
            y += rowH;
        }
        // Sets the form bars apart from the stage bars, which use a different scale: answers
        // relative to the top form, not pupils relative to all who practised.
        if (forms > 0)
            y += 12;
        for (qsizetype i = 0; i < forms; ++i) {
            const WrongForm& f = w.forms.at(i);
            // Multiplying before dividing keeps the integer result exact enough: 3 answers with a
            // maximum of 8 give 3 * 320 / 8 = 120, while 3 / 8 first would give 0. The minimum of
            // 2 keeps rare forms visible. The count stands 6 to the right of the bar's end, here
            // at 170 + 120 + 6 = 296.
            svg += QStringLiteral(
                       "<text x=\"0\" y=\"%1\">%2</text>"
                       "<rect x=\"%3\" y=\"%4\" width=\"%5\" height=\"16\" fill=\"#5b8def\">"
                       "<title>%6</title></rect>"
                       "<text x=\"%7\" y=\"%1\">%8×</text>\n")
                       .arg(y + 13)
                       .arg(f.written.toHtmlEscaped())
                       .arg(labelW)
                       .arg(y)
                       .arg(std::max(2, f.answers * barW / maxForm))
                       .arg(mistakeTypeName(f.type).toHtmlEscaped())
                       .arg(labelW + std::max(2, f.answers * barW / maxForm) + 6)
                       .arg(f.answers);
            y += rowH;
        }
        svg += QStringLiteral("</svg>\n");
        h += svg;
        // Unlike the chart, the table lists every form, so nothing beyond topForms is lost on the
        // page.
        if (!w.forms.isEmpty()) {
            h += QStringLiteral(
                "<table>\n<tr><th>falsch geschrieben</th><th>Anzahl</th><th>Schüler</th>"
                "<th>Vergleich</th><th>Fehlerart</th></tr>\n");
            for (const WrongForm& f : w.forms)
                h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"cmp\">%4</td>"
                                    "<td>%5</td></tr>\n")
                         .arg(f.written.toHtmlEscaped())
                         .arg(f.answers)
                         .arg(f.pupils)
                         .arg(alignmentHtml(f.alignment), mistakeTypeName(f.type).toHtmlEscaped());
            h += QStringLiteral("</table>\n");
        } else {
            h += QStringLiteral("<p>Keine falschen Antworten.</p>\n");
        }
        h += QStringLiteral("</section>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h.toUtf8();
}

// Writes one row per wrong form and repeats the word's own columns in each, so the rows can be
// filtered on their own. The stage counts therefore must not be added up over the rows of a word.
QByteArray mistakesCsv(const ExerciseMistakes& r)
{
    QString csv =
        QStringLiteral("\uFEFFCode;Wort;Deutsch;geübt;falsch Stufe 1;falsch Stufe 2;"
                       "falsch Stufe 3;falsche Form;Anzahl;Schüler;Vergleich;Fehlerart\r\n");
    for (const WordMistakes& w : r.words) {
        const QStringList head{csvField(r.code),
                               csvField(w.english),
                               csvField(w.german),
                               QString::number(w.practised),
                               QString::number(w.wrongPupils[0]),
                               QString::number(w.wrongPupils[1]),
                               QString::number(w.wrongPupils[2])};
        // A word without mistakes still gets a row. Five empty fields follow the seven of the
        // head, which makes the same 12 columns as in the header line.
        if (w.forms.isEmpty())
            csv += (head + QStringList{QString(), QString(), QString(), QString(), QString()})
                       .join(u';') +
                   QStringLiteral("\r\n");
        for (const WrongForm& f : w.forms)
            csv +=
                (head + QStringList{csvField(f.written), QString::number(f.answers),
                                    QString::number(f.pupils), csvField(alignmentText(f.alignment)),
                                    csvField(mistakeTypeName(f.type))})
                    .join(u';') +
                QStringLiteral("\r\n");
    }
    return csv.toUtf8();
}

// Renders and writes the reports one after another, so an exception part way leaves the earlier
// files in place. An empty list writes nothing.
QStringList writeMistakesFiles(const QList<ExerciseMistakes>& reports, const QString& path,
                               bool html)
{
    const QString extension = html ? QStringLiteral("html") : QStringLiteral("csv");
    const QFileInfo info(withExtension(path, extension));
    QStringList written;
    for (const ExerciseMistakes& r : reports) {
        // A single report keeps the given name. With several, the code goes before the extension:
        // "fehler.html" becomes "fehler-FX7AB.html". The codes must differ, since two reports with
        // the same code would get the same file name.
        const QString file = reports.size() == 1
                                 ? info.filePath()
                                 : info.dir().filePath(info.completeBaseName() + u'-' + r.code +
                                                       u'.' + info.suffix());
        written << writeReportFile(file, html ? mistakesHtml(r) : mistakesCsv(r), extension);
    }
    return written;
}
