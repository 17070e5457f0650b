/*
 * Reads, changes, exports and deletes what the database holds about pupils. Reading methods query
 * m_db directly, while changing methods open a Transaction on it, put Transaction::guard() into
 * each statement and commit at the end. remove and removePracticeOf share deleteRows, and
 * exportHtml builds its page from cell and tableHtml. storedPassword supplies the snapshots that
 * restorePasswords compares, so one has to be taken before a password is replaced and another
 * after it. removePracticeOf takes its selection from dormantClasses, so a change to that query
 * also changes what gets deleted.
 */
#include "admin/PupilRecords.h"

#include "admin/AdminError.h"
#include "admin/ClassList.h"
#include "admin/Transaction.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QDateTime>

namespace {

// The pupil's rows of each table, by the column that names the pupil.
struct PupilTable
{
    QString table;
    QString column;
};
// The order is also a contract with remove, which reads its counts by position in this list. A
// table added or moved here needs the matching change there. The names go into the SQL text
// because identifiers cannot be bound as values, so they must stay fixed literals.
const QList<PupilTable>& pupilTables()
{
    // Wrong answers and progress before the logins they belong to, the account last.
    static const QList<PupilTable> tables = {
        {QStringLiteral("usr_running_login"), QStringLiteral("usr_data_id")},
        {QStringLiteral("usr_running_exercise"), QStringLiteral("usr_data_id")},
        {QStringLiteral("usr_login_history"), QStringLiteral("usr_data_id")},
        {QStringLiteral("error_report"), QStringLiteral("user_id")},
    };
    return tables;
}

// Deletes the rows the condition selects inside the transaction and returns how many.
int deleteRows(Transaction& tx, const QString& table, const QString& condition,
               const QVariantList& values)
{
    // The DELETE sits in a WITH clause so that the statement gives exactly one row, the count,
    // even when nothing matched; a plain DELETE with RETURNING would give one row per deleted row.
    // The count is named id like the result column of the other statements passed to write. The
    // three texts are filled in by one arg call, so a placeholder inside the condition is not
    // replaced again.
    return tx.write(QStringLiteral("WITH gone AS (DELETE FROM %1 WHERE %2 AND %3 RETURNING 1) "
                                   "SELECT count(*)::integer AS id FROM gone")
                        .arg(table, condition, Transaction::guard()),
                    values);
}

QString cell(const QString& text)
{
    // Escaping happens here for every table cell, because values such as usr_input are free text:
    // a typed "<b>" has to show as "&lt;b&gt;" and not change the page. Callers pass raw text;
    // escaping it beforehand would show the entities.
    return QStringLiteral("<td>%1</td>").arg(text.toHtmlEscaped());
}

// Headers and columns belong together by position only, and nothing compares their lengths, so
// both lists have to be changed together. The columns are the aliases of the query that produced
// the rows. Rows is taken by value because the loop moves its cursor.
QString tableHtml(const QString& title, const QStringList& headers, Rows rows,
                  const QStringList& columns)
{
    QString h = QStringLiteral("<h2>%1 (%2)</h2>\n").arg(title.toHtmlEscaped()).arg(rows.count());
    // A section without rows still appears, with "(0)" in its heading and "keine" below, so the
    // reader sees that nothing is stored and not that a section was left out.
    if (rows.isEmpty())
        return h + QStringLiteral("<p>keine</p>\n");
    h += QStringLiteral("<table>\n<tr>");
    for (const QString& head : headers)
        h += QStringLiteral("<th>%1</th>").arg(head.toHtmlEscaped());
    h += QStringLiteral("</tr>\n");
    for (rows.first(); !rows.atEnd(); rows.next()) {
        h += QStringLiteral("<tr>");
        for (const QString& c : columns)
            h += cell(rows.text(c));
        h += QStringLiteral("</tr>\n");
    }
    return h + QStringLiteral("</table>\n");
}

} // namespace

PupilRowCounts PupilRecords::count(const AccountInfo& pupil)
{
    PupilRowCounts n;
    // Each "?1" is turned into a positional placeholder of its own, which is why the same id is
    // bound four times. A further subquery needs a further pupil.id in the list. The subqueries
    // are independent, so a table without rows for the pupil gives 0 and does not affect the other
    // counts.
    const Rows rows = m_db.execRepeatable(
        QStringLiteral(
            "SELECT (SELECT count(*) FROM usr_login_history WHERE usr_data_id = ?1) AS logins, "
            "(SELECT count(*) FROM usr_running_exercise WHERE usr_data_id = ?1) AS progress, "
            "(SELECT count(*) FROM usr_running_login WHERE usr_data_id = ?1) AS wrong, "
            "(SELECT count(*) FROM error_report WHERE user_id = ?1) AS errors")
            .replace(QStringLiteral("?1"), QStringLiteral("?::integer")),
        {pupil.id, pupil.id, pupil.id, pupil.id});
    n.logins = rows.integer(QStringLiteral("logins"));
    n.progress = rows.integer(QStringLiteral("progress"));
    n.wrong = rows.integer(QStringLiteral("wrong"));
    n.errorLogs = rows.integer(QStringLiteral("errors"));
    return n;
}

// A snapshot for restorePasswords: taken before a reset it serves as the earlier value, taken
// after it as the replacing one. A NULL change_pw counts as false, and an account that is gone is
// refused with InputRejected.
StoredPassword PupilRecords::storedPassword(const AccountInfo& pupil)
{
    const Rows row = m_db.execRepeatable(
        QStringLiteral("SELECT usr_password, coalesce(change_pw, false) AS change_pw FROM "
                       "usr_data WHERE usr_data_id = ?::integer"),
        {pupil.id});
    if (row.isEmpty())
        throw InputRejected(QStringLiteral("Das Konto #%1 gibt es nicht (mehr).").arg(pupil.id));
    return {pupil.id, row.text(QStringLiteral("usr_password")),
            row.boolean(QStringLiteral("change_pw"))};
}

// The lists are matched by account id, so their order does not matter and an id found in only one
// of them is left alone. Empty lists change nothing and return 0.
int PupilRecords::restorePasswords(const QList<StoredPassword>& earlier,
                                   const QList<StoredPassword>& replacing)
{
    int restored = 0;
    Transaction tx(m_db);
    for (const StoredPassword& before : earlier)
        for (const StoredPassword& after : replacing)
            if (after.id == before.id)
                restored += tx.write(
                    QStringLiteral("WITH back AS (UPDATE usr_data SET usr_password = ?::text, "
                                   "change_pw = ?::boolean WHERE usr_data_id = ?::integer AND "
                                   "usr_password = ?::text AND %1 RETURNING 1) "
                                   "SELECT count(*)::integer AS id FROM back")
                        .arg(Transaction::guard()),
                    {before.hash, before.awaitingSetUp, before.id, after.hash});
    // The commit comes after both loops, so the passwords of a whole list go back together and not
    // account by account.
    tx.commit();
    return restored;
}

AccountInfo PupilRecords::moveToClass(const AccountInfo& pupil, const QString& className)
{
    const QString name = className.trimmed();
    // The trimmed name is the one that is checked, stored and returned, so blanks around it can
    // neither cause a refusal nor create a second class that looks the same. An empty answer from
    // classNameProblem means the name is accepted; otherwise its text becomes the start of the
    // message.
    if (const QString why = classNameProblem(name); !why.isEmpty())
        throw InputRejected(
            QStringLiteral("%1; bitte einen anderen Klassennamen wählen.").arg(why));
    Transaction tx(m_db);
    tx.write(
        QStringLiteral("UPDATE usr_data SET usr_class = ?::text WHERE usr_data_id = ?::integer "
                       "AND %1 RETURNING usr_data_id AS id")
            .arg(Transaction::guard()),
        {name, pupil.id});
    tx.commit();
    // The result is the caller's copy with the class replaced, not a fresh read, so its other
    // fields are as old as the argument. It is built after the commit, so a failed change returns
    // no moved account.
    AccountInfo moved = pupil;
    moved.className = name;
    return moved;
}

AccountInfo PupilRecords::rename(const AccountInfo& pupil, const QString& firstName,
                                 const QString& lastName)
{
    // Besides trimming the ends, simplified turns inner runs of white space into one blank: "
    // Anna   Lena " is stored as "Anna Lena". A name of blanks only becomes empty and is refused
    // before a transaction is opened.
    const QString first = firstName.simplified();
    const QString last = lastName.simplified();
    if (first.isEmpty() || last.isEmpty())
        throw InputRejected(QStringLiteral("Bitte Vor- und Nachnamen angeben."));
    Transaction tx(m_db);
    tx.write(QStringLiteral("UPDATE usr_data SET usr_firstname = ?::text, usr_lastname = ?::text "
                            "WHERE usr_data_id = ?::integer AND %1 RETURNING usr_data_id AS id")
                 .arg(Transaction::guard()),
             {first, last, pupil.id});
    tx.commit();
    AccountInfo renamed = pupil;
    renamed.firstName = first;
    renamed.lastName = last;
    return renamed;
}

// The dependent rows and the account go in one transaction, and the counts come from the deletions
// themselves, not from an earlier call of count, so they tell what was really removed.
PupilRowCounts PupilRecords::remove(const AccountInfo& pupil)
{
    PupilRowCounts n;
    Transaction tx(m_db);
    QList<int> counts;
    for (const PupilTable& t : pupilTables())
        counts << deleteRows(tx, t.table, QStringLiteral("%1 = ?::integer").arg(t.column),
                             {pupil.id});
    tx.write(QStringLiteral("DELETE FROM usr_data WHERE usr_data_id = ?::integer AND %1 "
                            "RETURNING usr_data_id AS id")
                 .arg(Transaction::guard()),
             {pupil.id});
    tx.commit();
    // The positions follow pupilTables: wrong answers, progress, logins, error log. Counts of 2,
    // 5, 3 and 0 give a total() of 11, because total adds one for the account itself.
    n.wrong = counts.at(0);
    n.progress = counts.at(1);
    n.logins = counts.at(2);
    n.errorLogs = counts.at(3);
    return n;
}

// Collects the page section by section in one string: the account first, then one tableHtml call
// per kind of row. A new table or column with pupil data has to be added here by hand, since
// nothing derives the sections from pupilTables.
QByteArray PupilRecords::exportHtml(const AccountInfo& pupil)
{
    // Numbers, flags and times are cast to text so that the page can print each column through
    // text(); only has_password is read as a boolean. It is true when either password column is
    // filled, and the hash itself is not selected, so it cannot reach the page.
    const Rows account = m_db.execRepeatable(
        QStringLiteral("SELECT usr_data_id::text AS id, usr_username, usr_firstname, usr_lastname, "
                       "usr_class, coalesce(active, true)::text AS active, "
                       "coalesce(change_pw, false)::text AS change_pw, last_change::text AS "
                       "last_change, (usr_password IS NOT NULL OR usr_password_parked IS NOT "
                       "NULL) AS has_password FROM usr_data WHERE usr_data_id = ?::integer"),
        {pupil.id});
    if (account.isEmpty())
        throw InputRejected(QStringLiteral("Das Konto #%1 gibt es nicht (mehr).").arg(pupil.id));
    const QString name = QStringLiteral("%1 %2").arg(account.text(QStringLiteral("usr_firstname")),
                                                     account.text(QStringLiteral("usr_lastname")));
    // Name and time are filled in by one arg call, so a name containing "%2" is not taken for the
    // placeholder of the time. The name appears in the title and the heading and is escaped here
    // because it does not pass through cell.
    QString h =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Gespeicherte Daten: %1</title>\n<style>\n"
                       "body { font-family: sans-serif; margin: 2em; }\n"
                       "table { border-collapse: collapse; } td, th { border: 1px solid #999; "
                       "padding: 2px 8px; text-align: left; }\n</style>\n</head>\n<body>\n"
                       "<h1>Gespeicherte Daten von %1</h1>\n"
                       "<p>Alles, was Lingotak in seiner Datenbank über dieses Konto speichert, "
                       "Stand %2.</p>\n")
            .arg(name.toHtmlEscaped(),
                 QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    h += QStringLiteral("<h2>Konto</h2>\n<table>\n");
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("Nummer"), QStringLiteral("id")},
        {QStringLiteral("Anmeldename"), QStringLiteral("usr_username")},
        {QStringLiteral("Vorname"), QStringLiteral("usr_firstname")},
        {QStringLiteral("Nachname"), QStringLiteral("usr_lastname")},
        {QStringLiteral("Klasse"), QStringLiteral("usr_class")},
        {QStringLiteral("Aktiv"), QStringLiteral("active")},
        {QStringLiteral("Einrichtung offen"), QStringLiteral("change_pw")},
        {QStringLiteral("Zuletzt geändert"), QStringLiteral("last_change")}};
    for (const auto& [label, column] : fields)
        h += QStringLiteral("<tr><th>%1</th>%2</tr>\n")
                 .arg(label.toHtmlEscaped(), cell(account.text(column)));
    h += QStringLiteral("<tr><th>Passwort</th>%1</tr>\n</table>\n")
             .arg(cell(account.boolean(QStringLiteral("has_password"))
                           ? QStringLiteral("gespeichert, nur als Prüfwert (Argon2id); das "
                                            "Passwort selbst kennt niemand")
                           : QStringLiteral("keines")));

    // The lesson is joined with LEFT JOIN, as in the sections below, so a login without a matching
    // lesson still gets its row; an inner join would silently drop it from the export. The order
    // by id keeps the rows in a fixed sequence.
    h += tableHtml(
        QStringLiteral("Anmeldungen"),
        {QStringLiteral("Nr."), QStringLiteral("Anmeldung"), QStringLiteral("Abmeldung"),
         QStringLiteral("Tag"), QStringLiteral("Rechner"), QStringLiteral("Übung")},
        m_db.execRepeatable(QStringLiteral("SELECT h.usr_login_id::text AS id, h.login_time::text "
                                           "AS login, h.logout_time::text AS logout, "
                                           "h.login_date::text AS day, h.ip_adress, c.code FROM "
                                           "usr_login_history h LEFT JOIN lesson_to_code c ON "
                                           "c.lesson_to_code_id = h.lesson_to_code_id WHERE "
                                           "h.usr_data_id = ?::integer ORDER BY h.usr_login_id"),
                            {pupil.id}),
        {QStringLiteral("id"), QStringLiteral("login"), QStringLiteral("logout"),
         QStringLiteral("day"), QStringLiteral("ip_adress"), QStringLiteral("code")});
    h += tableHtml(
        QStringLiteral("Übungsversuche"),
        {QStringLiteral("Nr."), QStringLiteral("Anmeldung"), QStringLiteral("Übung"),
         QStringLiteral("Tag"), QStringLiteral("Beginn"), QStringLiteral("Ende"),
         QStringLiteral("Wörter"), QStringLiteral("Falsch"), QStringLiteral("Geschafft")},
        m_db.execRepeatable(
            QStringLiteral("SELECT e.usr_running_exercise_id::text AS id, e.usr_login_id::text AS "
                           "login, c.code, e.date_in::text AS day, e.time_in::text AS time_in, "
                           "e.time_out::text AS time_out, e.edit_words::text AS words, "
                           "e.words_wrong::text AS wrong, coalesce(e.exercise_done, false)::text "
                           "AS done FROM usr_running_exercise e LEFT JOIN lesson_to_code c ON "
                           "c.lesson_to_code_id = e.type_exercise_id WHERE e.usr_data_id = "
                           "?::integer ORDER BY e.usr_running_exercise_id"),
            {pupil.id}),
        {QStringLiteral("id"), QStringLiteral("login"), QStringLiteral("code"),
         QStringLiteral("day"), QStringLiteral("time_in"), QStringLiteral("time_out"),
         QStringLiteral("words"), QStringLiteral("wrong"), QStringLiteral("done")});
    // Two left joins add the lesson code and the English word to what the pupil typed, and a wrong
    // answer stays listed even if either has no match.
    h += tableHtml(
        QStringLiteral("Falsche Antworten"),
        {QStringLiteral("Nr."), QStringLiteral("Anmeldung"), QStringLiteral("Übung"),
         QStringLiteral("Wort"), QStringLiteral("Stufe"), QStringLiteral("Geschrieben")},
        m_db.execRepeatable(
            QStringLiteral("SELECT l.usr_running_login_id::text AS id, l.usr_login_id::text AS "
                           "login, c.code, w.word_english, l.exercise_level::text AS stage, "
                           "l.usr_input FROM usr_running_login l LEFT JOIN lesson_to_code c ON "
                           "c.lesson_to_code_id = l.type_exercise_id LEFT JOIN word_exercise w ON "
                           "w.word_exercise_id = l.word_exercise_id WHERE l.usr_data_id = "
                           "?::integer ORDER BY l.usr_running_login_id"),
            {pupil.id}),
        {QStringLiteral("id"), QStringLiteral("login"), QStringLiteral("code"),
         QStringLiteral("word_english"), QStringLiteral("stage"), QStringLiteral("usr_input")});
    h += tableHtml(QStringLiteral("Fehlerprotokoll"),
                   {QStringLiteral("Nr."), QStringLiteral("Zeit"), QStringLiteral("Nummer"),
                    QStringLiteral("Beschreibung")},
                   m_db.execRepeatable(
                       QStringLiteral("SELECT error_report_id::text AS id, error_time::text AS "
                                      "at, error_number::text AS number, error_description FROM "
                                      "error_report WHERE user_id = ?::integer ORDER BY "
                                      "error_report_id"),
                       {pupil.id}),
                   {QStringLiteral("id"), QStringLiteral("at"), QStringLiteral("number"),
                    QStringLiteral("error_description")});
    h += QStringLiteral("</body>\n</html>\n");
    return h.toUtf8();
}

QList<DormantClass> PupilRecords::dormantClasses(const QDate& before)
{
    // A class's last activity: the newest login or practice day of any of its pupils.
    QList<DormantClass> classes;
    // PostgreSQL's greatest skips NULL, so a class with logins but no practice gets its last login
    // day, and last_active is NULL only when both are missing. Such a class is selected too, so a
    // newly made class whose pupils have not started yet is in the list. The comparison is strict:
    // a class last active on the given day itself is not listed, one active the day before is.
    // Pupils without a class are left out from the start.
    Rows rows = m_db.execRepeatable(
        QStringLiteral(
            "WITH pupils AS (SELECT usr_data_id, usr_class FROM usr_data WHERE usr_class IS NOT "
            "NULL), classes AS (SELECT p.usr_class, count(*) AS pupils, "
            "greatest((SELECT max(h.login_date) FROM usr_login_history h JOIN pupils q USING "
            "(usr_data_id) WHERE q.usr_class = p.usr_class), (SELECT max(e.date_in) FROM "
            "usr_running_exercise e JOIN pupils q USING (usr_data_id) WHERE q.usr_class = "
            "p.usr_class)) AS last_active FROM pupils p GROUP BY p.usr_class) "
            "SELECT c.usr_class, c.pupils, c.last_active::text AS last_active, "
            "(SELECT count(*) FROM usr_running_exercise e JOIN pupils q USING (usr_data_id) "
            "WHERE q.usr_class = c.usr_class) AS progress, "
            "(SELECT count(*) FROM usr_running_login l JOIN pupils q USING (usr_data_id) "
            "WHERE q.usr_class = c.usr_class) AS wrong, "
            "(SELECT count(*) FROM usr_login_history h JOIN pupils q USING (usr_data_id) "
            "WHERE q.usr_class = c.usr_class) AS logins "
            "FROM classes c WHERE c.last_active IS NULL OR c.last_active < ?::date "
            "ORDER BY c.usr_class"),
        {before});
    for (; !rows.atEnd(); rows.next()) {
        DormantClass c;
        c.className = rows.text(QStringLiteral("usr_class"));
        // A text that is not an ISO date gives an invalid QDate, which is how lastActive says that
        // there was no activity.
        c.lastActive = QDate::fromString(rows.text(QStringLiteral("last_active")), Qt::ISODate);
        c.pupils = rows.integer(QStringLiteral("pupils"));
        c.progress = rows.integer(QStringLiteral("progress"));
        c.wrong = rows.integer(QStringLiteral("wrong"));
        c.logins = rows.integer(QStringLiteral("logins"));
        classes.append(c);
    }
    return classes;
}

// The returned counts were read before the deletion and describe what the classes had. Accounts
// and error_report rows stay, so a later call finds the same classes again with zero rows, unless
// a pupil has practised since or the class has changed.
QList<DormantClass> PupilRecords::removePracticeOf(const QDate& before)
{
    Transaction tx(m_db);
    const QList<DormantClass> classes = dormantClasses(before);
    for (const DormantClass& c : classes) {
        // The pupils are found through usr_data by class name, which works for all three tables
        // because each has a usr_data_id column. The class name is bound as a value; only the
        // condition's text goes into the statement.
        const QString ofClass = QStringLiteral(
            "usr_data_id IN (SELECT d.usr_data_id FROM usr_data d WHERE d.usr_class = ?::text)");
        // Same order as in pupilTables, with the logins last. error_report is not among them, and
        // it names the pupil by user_id, so this condition would not fit it.
        for (const QString& table :
             {QStringLiteral("usr_running_login"), QStringLiteral("usr_running_exercise"),
              QStringLiteral("usr_login_history")})
            deleteRows(tx, table, ofClass, {c.className});
    }
    // One commit covers all the classes, so the list is returned only after the deletions for
    // every class in it went through.
    tx.commit();
    return classes;
}
