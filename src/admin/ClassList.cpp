/*
 * Checks a class list and makes its accounts. parseClassList turns records into pupils and
 * collects problems instead of stopping at the first, so a teacher can correct the list in one go.
 * ClassAccounts::create then works under one lock in one transaction: it reads which pupils are
 * known, gives the others a free user name and a password, hands everything to the callback,
 * commits and counts again. Pupils are compared by nameKey plus class, both within the list and
 * against the database.
 */
#include "admin/ClassList.h"

#include "admin/AdminError.h"
#include "admin/ListHeader.h"
#include "admin/Readable.h"
#include "admin/Transaction.h"
#include "core/Text.h"
#include "passwords/Passwords.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QHash>
#include <QSet>

namespace {

constexpr int MaxNameLength = 60;
constexpr int MaxUserNameLength = 30; // the set-up form's limit
constexpr int MaxPupils = 1000;

// Reduces a name to a-z and 0-9. Umlauts are spelled out before the decomposition, which would
// otherwise leave a bare vowel: "Müller" gives "mueller", not "muller". "René" decomposes into e
// and an accent, and the final filter drops the accent, as it drops spaces and hyphens:
// "Anna-Lena" gives "annalena". The result is empty when no letter has a Latin form.
QString asciiLower(const QString& name)
{
    QString s = name.toLower();
    s.replace(u'ä', QStringLiteral("ae")).replace(u'ö', QStringLiteral("oe"));
    s.replace(u'ü', QStringLiteral("ue")).replace(u'ß', QStringLiteral("ss"));
    // Letters that no decomposition turns into a Latin one (Turkish, Polish, Nordic...).
    static const QList<std::pair<char16_t, const char*>> spelled = {
        {u'ı', "i"},  {u'ł', "l"},  {u'ø', "o"},  {u'đ', "d"}, {u'ð', "d"},
        {u'æ', "ae"}, {u'œ', "oe"}, {u'þ', "th"}, {u'ħ', "h"}, {u'ŧ', "t"}};
    for (const auto& [letter, latin] : spelled)
        s.replace(QChar(letter), QLatin1String(latin));
    s = s.normalized(QString::NormalizationForm_KD);
    QString out;
    for (const QChar c : s)
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
    return out;
}

// Compares names without regard to case. The separator keeps the parts apart; without it "Jan"
// "Ole" and "Jano" "Le" would give the same key.
QString nameKey(const QString& first, const QString& last)
{
    return first.toLower() + u'\x1f' + last.toLower();
}

} // namespace

namespace {

// These numbers tie each entry of classColumns to the header.field calls in parseClassList.
enum ClassColumn
{
    FirstName,
    LastName,
    ClassName
};

// The two name columns carry a final true that the class column leaves out: a list may come
// without classes.
const QList<ListColumn>& classColumns()
{
    static const QList<ListColumn> columns = {
        {FirstName,
         QStringLiteral("Vorname"),
         {QStringLiteral("Vorname"), QStringLiteral("Vornamen"), QStringLiteral("Rufname"),
          QStringLiteral("First name"), QStringLiteral("Firstname"), QStringLiteral("Given name"),
          QStringLiteral("Forename")},
         true},
        {LastName,
         QStringLiteral("Nachname"),
         {QStringLiteral("Nachname"), QStringLiteral("Familienname"), QStringLiteral("Zuname"),
          QStringLiteral("Name"), QStringLiteral("Last name"), QStringLiteral("Lastname"),
          QStringLiteral("Surname"), QStringLiteral("Family name")},
         true},
        {ClassName,
         QStringLiteral("Klasse"),
         {QStringLiteral("Klasse"), QStringLiteral("Klassenname"), QStringLiteral("Lerngruppe"),
          QStringLiteral("Class"), QStringLiteral("Form")}},
    };
    return columns;
}

} // namespace

QString classListColumns()
{
    return ListHeader::expected(classColumns());
}

QString classNameProblem(const QString& name)
{
    // Empty is refused here, while parseClassList lets an empty class pass because the caller can
    // still supply it. A name of 60 characters is accepted, one of 61 is not, and the message
    // quotes no more than the first 60.
    if (name.isEmpty())
        return QStringLiteral("Der Klassenname ist leer");
    if (name.size() > MaxNameLength || hasControl(name))
        return QStringLiteral("Der Klassenname „%1“ ist länger als %2 Zeichen oder enthält ein "
                              "Steuerzeichen")
            .arg(name.left(MaxNameLength))
            .arg(MaxNameLength);
    return {};
}

QList<Pupil> parseClassList(const QList<CsvRecord>& records, const QString& classOption,
                            QStringList* ignored)
{
    // Has to come before records.first(), which needs at least one record.
    if (records.isEmpty())
        throw InputRejected(QStringLiteral("Die Klassenliste enthält keine Namen."));
    const ListHeader header(records.first(), classColumns());
    QStringList problems = header.problems();
    // Without a recognised header the columns are unknown and each row would give a misleading
    // complaint, so the check ends here. Problems of a recognised header are kept and reported
    // together with those of the rows.
    if (!header.recognised())
        throw InputRejected(problems);
    if (ignored)
        *ignored = header.unknown();
    const int first = header.field(FirstName);
    const int last = header.field(LastName);
    const int cls = header.field(ClassName);

    QList<Pupil> pupils;
    QHash<QString, int> seen;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const CsvRecord& rec = records.at(r);
        Pupil p;
        p.line = rec.line;
        // value() gives an empty text when a row has fewer fields, so a short row is reported as a
        // missing name. Inner runs of spaces shrink to one, so that "Anna  Lena" and "Anna Lena"
        // count as the same pupil.
        p.firstName = rec.fields.value(first).trimmed().simplified();
        p.lastName = rec.fields.value(last).trimmed().simplified();
        const QString cell = cls >= 0 ? rec.fields.value(cls).trimmed().simplified() : QString();
        // Stays empty when neither the cell nor the option names a class; the caller has to fill
        // it before accounts are made.
        p.className = cell.isEmpty() ? classOption : cell;
        if (!cell.isEmpty() && !classOption.isEmpty() && cell != classOption) {
            problems.append(QStringLiteral("Zeile %1: Die Klasse „%2“ widerspricht --klasse %3; "
                                           "bitte --klasse weglassen oder die Zeile berichtigen.")
                                .arg(rec.line)
                                .arg(cell, classOption));
            continue;
        }
        // A flag instead of an immediate continue, so that one row can report both names and its
        // class.
        bool ok = true;
        for (const auto& [name, label] : {std::pair{p.firstName, QStringLiteral("Vorname")},
                                          std::pair{p.lastName, QStringLiteral("Nachname")}}) {
            if (name.isEmpty()) {
                problems.append(QStringLiteral("Zeile %1: Der %2 ist leer; bitte ergänzen oder die "
                                               "Zeile löschen.")
                                    .arg(rec.line)
                                    .arg(label));
                ok = false;
            } else if (name.size() > MaxNameLength || hasControl(name)) {
                problems.append(QStringLiteral("Zeile %1: Der %2 ist länger als %3 Zeichen oder "
                                               "enthält ein Steuerzeichen; bitte kürzen.")
                                    .arg(rec.line)
                                    .arg(label)
                                    .arg(MaxNameLength));
                ok = false;
            }
        }
        if (!p.className.isEmpty())
            if (const QString why = classNameProblem(p.className); !why.isEmpty()) {
                problems.append(QStringLiteral("Zeile %1: %2.").arg(rec.line).arg(why));
                ok = false;
            }
        if (!ok)
            continue;
        // The names ignore case but the class does not, and the same names in two classes are two
        // pupils. Only accepted rows are entered, so the line quoted in the message is that of a
        // pupil who passed the checks.
        const QString key = nameKey(p.firstName, p.lastName) + u'\x1f' + p.className;
        if (const auto it = seen.constFind(key); it != seen.cend()) {
            problems.append(
                QStringLiteral("Zeile %1: %2 %3 steht schon in Zeile %4; bitte die beiden "
                               "unterscheidbar machen (z. B. zweiter Vorname).")
                    .arg(rec.line)
                    .arg(p.firstName, p.lastName)
                    .arg(*it));
            continue;
        }
        seen.insert(key, rec.line);
        pupils.append(p);
    }
    // Covers a list with nothing but a header. When rows were refused, their own messages already
    // explain why no pupil is left.
    if (pupils.isEmpty() && problems.isEmpty())
        problems.append(QStringLiteral("Die Klassenliste enthält keine Namen."));
    if (pupils.size() > MaxPupils)
        problems.append(QStringLiteral("Die Liste hat %1 Namen; höchstens %2 je Lauf. Bitte "
                                       "aufteilen.")
                            .arg(pupils.size())
                            .arg(MaxPupils));
    // One problem refuses the whole list; no partial list of pupils is returned.
    if (!problems.isEmpty())
        throw InputRejected(problems);
    return pupils;
}

// Builds the name from cleaned parts within 27 characters, leaving three for a number. The last
// name keeps up to 18, the first gets what remains after the dot: with 18 that is 27 - 1 - 18 = 8,
// with a last name of 7 it is 19. Parts without a usable letter or digit are replaced, so two such
// names give "schueler.x".
QString userNameBase(const QString& firstName, const QString& lastName)
{
    QString first = asciiLower(firstName);
    QString last = asciiLower(lastName);
    if (first.isEmpty())
        first = QStringLiteral("schueler");
    if (last.isEmpty())
        last = QStringLiteral("x");
    // Room for a number of up to three digits behind the name.
    constexpr int room = MaxUserNameLength - 3;
    last = last.left(18);
    first = first.left(room - 1 - last.size());
    return first + u'.' + last;
}

QList<PupilAccount> ClassAccounts::create(const QList<Pupil>& pupils, const Keeper& beforeCommit)
{
    Transaction tx(m_db);
    // Taken before anything is read: the counts, the known names and the free user names below all
    // rely on no other run adding accounts meanwhile.
    tx.lock(Transaction::Lock::Accounts);

    QStringList classes;
    for (const Pupil& p : pupils)
        if (!classes.contains(p.className))
            classes.append(p.className);
    // Accounts per class before the inserts, kept for the count after the commit.
    QHash<QString, int> before;
    QHash<QString, QString> existingNames;
    for (const QString& className : classes) {
        Rows rows = m_db.exec(
            QStringLiteral("SELECT usr_firstname, usr_lastname, usr_username FROM usr_data "
                           "WHERE usr_class = ?"),
            {className});
        before.insert(className, rows.count());
        for (; !rows.atEnd(); rows.next())
            existingNames.insert(nameKey(rows.text(QStringLiteral("usr_firstname")).trimmed(),
                                         rows.text(QStringLiteral("usr_lastname")).trimmed()) +
                                     u'\x1f' + className,
                                 rows.text(QStringLiteral("usr_username")));
    }

    // The values come from a SELECT instead of VALUES so that the statement can carry the
    // transaction's guard as its WHERE condition; when that is false, no row is inserted.
    const QString insert =
        QStringLiteral(
            "INSERT INTO usr_data (usr_username, usr_password, usr_firstname, usr_lastname, "
            "active, change_pw, usr_class) "
            "SELECT ?::text, ?::text, ?::text, ?::text, true, true, ?::text WHERE %1 "
            "RETURNING usr_data_id AS id")
            .arg(Transaction::guard());
    QList<PupilAccount> accounts;
    for (const Pupil& p : pupils) {
        PupilAccount a;
        a.pupil = p;
        const auto known =
            existingNames.constFind(nameKey(p.firstName, p.lastName) + u'\x1f' + p.className);
        // Known pupils stay in the result with their present user name and no password, so callers
        // can list them and the sheets can skip them. The class is part of the comparison: the
        // same names in another class count as a new pupil.
        if (known != existingNames.cend()) {
            a.existed = true;
            a.userName = *known;
            accounts.append(a);
            continue;
        }
        // Has to be asked in the same loop as the insert. The query sees the rows this transaction
        // has already written, so a second Anna Schmidt in the list, from another class, becomes
        // anna.schmidt2.
        a.userName = freeUserName(m_db, userNameBase(p.firstName, p.lastName));
        a.password = randomPassword();
        tx.write(insert,
                 {a.userName, hashPassword(a.password), p.firstName, p.lastName, p.className});
        accounts.append(a);
    }
    // The last step that can still prevent the commit: an exception from the callback leaves
    // before it.
    beforeCommit(accounts);
    tx.commit();

    // Only classes with new accounts are counted again. A class that had 24 accounts and got 3
    // must now have 27; any other number is reported as a failure.
    QHash<QString, int> made;
    for (const PupilAccount& a : accounts)
        if (!a.existed)
            made[a.pupil.className] += 1;
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        const Rows check = m_db.exec(
            QStringLiteral("SELECT count(*) AS n FROM usr_data WHERE usr_class = ?"), {it.key()});
        if (check.integer(QStringLiteral("n")) != before.value(it.key()) + it.value())
            throw DbError(QStringLiteral("Die Konten wurden nicht gespeichert (die Verbindung zur "
                                         "Datenbank brach ab); bitte erneut versuchen."));
    }
    return accounts;
}

// Tries base, then base2, base3 and so on. base must be in lower case, as userNameBase makes it,
// because it is compared with the lower-cased stored names. The result is not reserved: the caller
// needs the accounts lock until its row is written.
QString freeUserName(Database& db, const QString& base)
{
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? base : base + QString::number(n);
        if (db.exec(QStringLiteral("SELECT 1 AS taken FROM usr_data WHERE lower(usr_username) = ?"),
                    {candidate})
                .isEmpty())
            return candidate;
    }
}
