/*
 * Collects what the pupils of a class have practised and writes it as a text table, a web page or
 * CSV. ClassReport::load starts from the class members, adds one entry per pupil and exercise from
 * the attempts query, and then adds the wrong answers to those entries. Two hashes map database
 * ids to list positions, so the order of these steps matters. The three writers read only the
 * finished ClassProgress, in the order in which load filled it, and touch no database.
 */
#include "admin/ClassReport.h"

#include "admin/AccountCare.h"
#include "admin/LoginSheet.h"
#include "store/Database.h"

#include <QHash>

namespace {

// An open side is shown as an ellipsis, so a range with only a last day reads "… bis" and that
// day.
QString rangeText(const ClassProgress& r)
{
    if (!r.from.isValid() && !r.to.isValid())
        return QStringLiteral("alle Tage");
    return QStringLiteral("%1 bis %2")
        .arg(r.from.isValid() ? r.from.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("…"),
             r.to.isValid() ? r.to.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("…"));
}

// Fills up but does not cut: longer text pushes the rest of its line to the right, so a caller
// that needs a fixed width shortens it first.
QString pad(const QString& text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), u' ');
}

QString exerciseName(const PupilExercise& e)
{
    return e.title.isEmpty() ? e.code : QStringLiteral("%1 %2").arg(e.code, e.title);
}

QString dayText(const QDate& day)
{
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Index 0 is stage 1: three wrong answers in stage 1 and one in stage 3 give "3/0/1".
QString wrongText(const PupilExercise& e)
{
    return QStringLiteral("%1/%2/%3").arg(e.wrong[0]).arg(e.wrong[1]).arg(e.wrong[2]);
}

// The pupils' ids as one bound array: the planner then knows how few they are and
// walks the indexes that lead with usr_data_id.
QString idArray(const QList<PupilProgress>& pupils)
{
    // Ids are integers, so they need no quoting: 4 and 9 give "{4,9}". A class without members
    // gives "{}", which matches no row.
    QStringList ids;
    for (const PupilProgress& p : pupils)
        ids << QString::number(p.id);
    return u'{' + ids.join(u',') + u'}';
}

} // namespace

// Takes one value without a range and three with it: the id array, the first day and the last day,
// both days included. A missing exercise_done counts as not done. The LEFT JOIN keeps exercises
// that have no code entry, and the final ordering becomes the order of exercises in the reports.
QString ClassReport::attemptsSql(bool range)
{
    return QStringLiteral("SELECT a.*, c.code, c.title FROM (SELECT e.usr_data_id, "
                          "e.type_exercise_id, count(*) AS attempts, "
                          "bool_or(coalesce(e.exercise_done, false)) AS done, "
                          "max(e.date_in) AS last_day FROM usr_running_exercise e "
                          "WHERE e.usr_data_id = ANY (?::integer[])%1 GROUP BY 1, 2) a "
                          "LEFT JOIN lesson_to_code c ON c.lesson_to_code_id = a.type_exercise_id "
                          "ORDER BY c.code, a.type_exercise_id")
        .arg(range ? QStringLiteral(" AND e.date_in BETWEEN ?::date AND ?::date") : QString());
}

// Wrong answers: usr_running_login_user_login_level_idx holds the pupil, login, stage
// and word, so the table of tens of millions of rows itself is not read; the word's
// exercise comes from word_exercise by its key. In a range, a wrong answer counts when
// the progress row of its login and exercise lies in it.
QString ClassReport::wrongAnswersSql(bool range)
{
    // Takes the same values in the same order as attemptsSql, so load can bind one list to both.
    // EXISTS is used because a join would multiply the count: with two progress rows for one login
    // and exercise, each wrong answer would count twice.
    return QStringLiteral("SELECT l.usr_data_id, w.lesson, l.exercise_level, count(*) AS answers "
                          "FROM usr_running_login l JOIN word_exercise w "
                          "ON w.word_exercise_id = l.word_exercise_id "
                          "WHERE l.usr_data_id = ANY (?::integer[])%1 GROUP BY 1, 2, 3")
        .arg(range ? QStringLiteral(" AND EXISTS (SELECT 1 FROM usr_running_exercise e WHERE "
                                    "e.usr_data_id = l.usr_data_id AND e.usr_login_id = "
                                    "l.usr_login_id AND e.type_exercise_id = w.lesson AND "
                                    "e.date_in BETWEEN ?::date AND ?::date)")
                   : QString());
}

ClassProgress ClassReport::load(const QString& className, const QDate& from, const QDate& to)
{
    ClassProgress r;
    r.className = className;
    r.from = from;
    r.to = to;
    // Holds positions instead of pointers, since the lists still grow and may move their elements.
    QHash<int, qsizetype> pupilIndex;
    // The members come first and on their own, so that pupils who have not practised appear in the
    // report too.
    for (const AccountInfo& a : AccountCare(m_db).classMembers(className)) {
        PupilProgress p;
        p.id = a.id;
        p.firstName = a.firstName;
        p.lastName = a.lastName;
        p.userName = a.userName;
        p.active = a.active;
        pupilIndex.insert(p.id, r.pupils.size());
        r.pupils.append(p);
    }

    // One valid day is enough for a range. The open side is bound as PostgreSQL's infinite date,
    // so the statements need no variant for half-open ranges.
    const bool range = from.isValid() || to.isValid();
    QVariantList values{idArray(r.pupils)};
    if (range)
        values << (from.isValid() ? QVariant(from) : QVariant(QStringLiteral("-infinity")))
               << (to.isValid() ? QVariant(to) : QVariant(QStringLiteral("infinity")));
    Rows attempts = m_db.exec(attemptsSql(range), values);
    QHash<QPair<int, int>, qsizetype> exerciseIndex;
    for (; !attempts.atEnd(); attempts.next()) {
        const int pupil = attempts.integer(QStringLiteral("usr_data_id"));
        // Looked up without operator[], which would add an unknown id with position 0 and credit
        // its work to the first pupil.
        const auto it = pupilIndex.constFind(pupil);
        if (it == pupilIndex.cend())
            continue;
        PupilExercise e;
        e.exerciseId = attempts.integer(QStringLiteral("type_exercise_id"));
        e.code = attempts.text(QStringLiteral("code"));
        // Without a code the exercise is shown by its id, so 12 appears as "#12".
        if (e.code.isEmpty())
            e.code = QStringLiteral("#%1").arg(e.exerciseId);
        e.title = attempts.text(QStringLiteral("title"));
        e.attempts = attempts.integer(QStringLiteral("attempts"));
        e.done = attempts.boolean(QStringLiteral("done"));
        e.lastPractice = attempts.date(QStringLiteral("last_day"));
        // Has to come before the append: the present size is the position the new entry is about
        // to get.
        exerciseIndex.insert({pupil, e.exerciseId}, r.pupils[*it].exercises.size());
        r.pupils[*it].exercises.append(e);
    }

    // Runs second because the answers are added to entries that the attempts have created.
    Rows wrong = m_db.exec(wrongAnswersSql(range), values);
    for (; !wrong.atEnd(); wrong.next()) {
        const int pupil = wrong.integer(QStringLiteral("usr_data_id"));
        const int exercise = wrong.integer(QStringLiteral("lesson"));
        const int stage = wrong.integer(QStringLiteral("exercise_level"));
        const auto e = exerciseIndex.constFind({pupil, exercise});
        // Answers without an attempts entry have no row to go to and are left out. The stage is
        // checked because it becomes an index: 1 to 3 map to 0 to 2, and anything else would fall
        // outside the array.
        if (e == exerciseIndex.cend() || stage < 1 || stage > 3)
            continue;
        // The pupil is certain to be found, as exerciseIndex holds only pairs whose pupil was in
        // pupilIndex.
        r.pupils[pupilIndex.value(pupil)].exercises[*e].wrong[stage - 1] +=
            wrong.integer(QStringLiteral("answers"));
    }
    return r;
}

// Plain text with fixed columns: the widths 26, 22, 8, 6 and 15 appear in the heading and again in
// the rows, and have to be changed together.
QString classReportTable(const ClassProgress& r)
{
    QString t = QStringLiteral("Klasse %1 – %2, %3 Konten\n\n")
                    .arg(r.className, rangeText(r))
                    .arg(r.pupils.size());
    t += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
             .arg(pad(QStringLiteral("Name"), 26), pad(QStringLiteral("Übung"), 22),
                  pad(QStringLiteral("Versuche"), 8), pad(QStringLiteral("fertig"), 6),
                  pad(QStringLiteral("falsch S1/S2/S3"), 15), QStringLiteral("zuletzt"));
    t += QString(96, u'-') + u'\n';
    for (const PupilProgress& p : r.pupils) {
        QString name = QStringLiteral("%1 %2").arg(p.firstName, p.lastName);
        if (!p.active)
            name += QStringLiteral(" (deaktiviert)");
        if (p.exercises.isEmpty()) {
            t += QStringLiteral("%1 nicht geübt\n").arg(pad(name, 26));
            continue;
        }
        for (const PupilExercise& e : p.exercises) {
            // The texts go into one arg call, which fills all places in a single pass, so a
            // percent sign in a title is not taken for a placeholder. The exercise name is cut to
            // its column here because pad would let it run over.
            t += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                     .arg(pad(name, 26), pad(exerciseName(e).left(22), 22),
                          pad(QString::number(e.attempts), 8),
                          pad(e.done ? QStringLiteral("ja") : QStringLiteral("nein"), 6),
                          pad(wrongText(e), 15), dayText(e.lastPractice));
            // The name stands on the pupil's first row only; on later rows pad turns the empty
            // text into 26 spaces and the columns stay aligned.
            name.clear();
        }
    }
    t += QStringLiteral("\nVersuche: begonnene Durchgänge; fertig: mindestens ein Durchgang bis "
                        "zum Ende der ersten Stufe;\nfalsch: gespeicherte falsche Antworten je "
                        "Stufe (viel zu kurze oder zu lange Antworten speichert der Trainer "
                        "nicht).\n");
    return t;
}

// Builds a complete page with its styles inside, so it can be saved or printed as one file. Names,
// titles and the class are escaped, as they come from lists and the database and may contain & or
// <.
QByteArray classReportHtml(const ClassProgress& r)
{
    QString h =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Lingotak – Klasse %1</title>\n<style>\n"
                       "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
                       "table { border-collapse: collapse; }\n"
                       "td, th { padding: 3px 12px 3px 0; text-align: left; "
                       "border-bottom: 1px solid #ddd; }\n"
                       ".num { text-align: right; } .none { color: #999; } .no { color: #c00; }\n"
                       "</style>\n</head>\n<body>\n<h1>Klasse %1</h1>\n<p>%2 · %3 Konten</p>\n"
                       "<table>\n<tr><th>Name</th><th>Übung</th><th>Versuche</th><th>fertig</th>"
                       "<th>falsch Stufe 1</th><th>Stufe 2</th><th>Stufe 3</th><th>zuletzt</th>"
                       "</tr>\n")
            .arg(r.className.toHtmlEscaped(), rangeText(r).toHtmlEscaped())
            .arg(r.pupils.size());
    for (const PupilProgress& p : r.pupils) {
        // Escaped before the marker for deactivated accounts is added; the other way round its
        // tags would show up as text.
        QString name = QStringLiteral("%1 %2").arg(p.firstName, p.lastName).toHtmlEscaped();
        if (!p.active)
            name += QStringLiteral(" <small>(deaktiviert)</small>");
        // The note spans seven columns, which with the name make the eight of the heading. A new
        // column has to be counted here too.
        if (p.exercises.isEmpty()) {
            h += QStringLiteral("<tr><td>%1</td><td class=\"none\" colspan=\"7\">nicht geübt</td>"
                                "</tr>\n")
                     .arg(name);
            continue;
        }
        for (const PupilExercise& e : p.exercises) {
            // The fourth placeholder is no cell but the attribute that colours an unfinished
            // exercise red; it is empty for a finished one.
            h += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=\"num\">%3</td>"
                                "<td%4>%5</td><td class=\"num\">%6</td><td class=\"num\">%7</td>"
                                "<td class=\"num\">%8</td><td>%9</td></tr>\n")
                     .arg(name, exerciseName(e).toHtmlEscaped())
                     .arg(e.attempts)
                     .arg(e.done ? QString() : QStringLiteral(" class=\"no\""),
                          e.done ? QStringLiteral("ja") : QStringLiteral("nein"))
                     .arg(e.wrong[0])
                     .arg(e.wrong[1])
                     .arg(e.wrong[2])
                     .arg(dayText(e.lastPractice));
            name.clear();
        }
    }
    h += QStringLiteral("</table>\n<p>Viel zu kurze oder zu lange Antworten speichert der Trainer "
                        "nicht; sie fehlen unter „falsch“.</p>\n</body>\n</html>\n");
    return h.toUtf8();
}

// One line per pupil and exercise, with class and names repeated on each, unlike the other two
// forms, so that the lines can be sorted and filtered. The byte order mark at the start lets
// spreadsheet programs recognise UTF-8.
QByteArray classReportCsv(const ClassProgress& r)
{
    QString csv = QStringLiteral("\uFEFFKlasse;Vorname;Nachname;Anmeldename;Code;Titel;Versuche;"
                                 "fertig;falsch Stufe 1;falsch Stufe 2;falsch Stufe 3;zuletzt\r\n");
    for (const PupilProgress& p : r.pupils) {
        const QStringList head{csvField(r.className), csvField(p.firstName), csvField(p.lastName),
                               csvField(p.userName)};
        // Eight empty fields after the four of head keep this line at the twelve columns of the
        // heading. The loop below then has nothing to do for this pupil.
        if (p.exercises.isEmpty())
            csv += (head + QStringList(8, QString())).join(u';') + QStringLiteral("\r\n");
        for (const PupilExercise& e : p.exercises)
            csv += (head +
                    QStringList{csvField(e.code), csvField(e.title), QString::number(e.attempts),
                                e.done ? QStringLiteral("ja") : QStringLiteral("nein"),
                                QString::number(e.wrong[0]), QString::number(e.wrong[1]),
                                QString::number(e.wrong[2]), e.lastPractice.toString(Qt::ISODate)})
                       .join(u';') +
                   QStringLiteral("\r\n");
    }
    return csv.toUtf8();
}
