#include "admin/ClassList.h"

#include "accounts/Passwords.h"
#include "admin/AdminError.h"
#include "admin/Readable.h"
#include "admin/Transaction.h"
#include "common/Text.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QHash>
#include <QSet>

namespace {

// Serialises account making between administration tools, so user names stay unique.
constexpr qint64 AccountLock = 0x4C54'0002;
constexpr int MaxNameLength = 60;
constexpr int MaxUserNameLength = 30; // the set-up form's limit
constexpr int MaxPupils = 1000;

QString asciiLower(const QString& name)
{
    QString s = name.toLower();
    s.replace(u'ä', QStringLiteral("ae")).replace(u'ö', QStringLiteral("oe"));
    s.replace(u'ü', QStringLiteral("ue")).replace(u'ß', QStringLiteral("ss"));
    s = s.normalized(QString::NormalizationForm_KD);
    QString out;
    for (const QChar c : s)
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
    return out;
}

QString nameKey(const QString& first, const QString& last)
{
    return first.toLower() + u'\x1f' + last.toLower();
}

} // namespace

QList<Pupil> parseClassList(const QList<CsvRecord>& records)
{
    QStringList problems;
    QList<Pupil> pupils;
    QHash<QString, int> seen;
    for (qsizetype r = 0; r < records.size(); ++r) {
        const CsvRecord& rec = records.at(r);
        if (r == 0 && headerKey(rec.fields.value(0)) == QStringLiteral("vorname"))
            continue;
        Pupil p;
        p.line = rec.line;
        p.firstName = rec.fields.value(0).trimmed().simplified();
        p.lastName = rec.fields.value(1).trimmed().simplified();
        if (rec.fields.size() < 2) {
            problems.append(QStringLiteral("Zeile %1: Der Nachname fehlt (Vorname und Nachname in "
                                           "zwei Spalten).")
                                .arg(rec.line));
            continue;
        }
        for (qsizetype i = 2; i < rec.fields.size(); ++i)
            if (!rec.fields.at(i).trimmed().isEmpty()) {
                problems.append(QStringLiteral("Zeile %1: Zu viele Spalten (%2); erwartet werden "
                                               "Vorname und Nachname.")
                                    .arg(rec.line)
                                    .arg(rec.fields.size()));
                break;
            }
        bool ok = true;
        for (const auto& [name, label] : {std::pair{p.firstName, QStringLiteral("Vorname")},
                                          std::pair{p.lastName, QStringLiteral("Nachname")}}) {
            if (name.isEmpty()) {
                problems.append(
                    QStringLiteral("Zeile %1: Der %2 ist leer.").arg(rec.line).arg(label));
                ok = false;
            } else if (name.size() > MaxNameLength || hasControl(name)) {
                problems.append(QStringLiteral("Zeile %1: Der %2 ist zu lang oder enthält ein "
                                               "Steuerzeichen.")
                                    .arg(rec.line)
                                    .arg(label));
                ok = false;
            }
        }
        if (!ok)
            continue;
        const QString key = nameKey(p.firstName, p.lastName);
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
    if (pupils.isEmpty() && problems.isEmpty())
        problems.append(QStringLiteral("Die Klassenliste enthält keine Namen."));
    if (pupils.size() > MaxPupils)
        problems.append(QStringLiteral("Die Liste hat %1 Namen; höchstens %2 je Lauf.")
                            .arg(pupils.size())
                            .arg(MaxPupils));
    if (!problems.isEmpty())
        throw InputRejected(problems);
    return pupils;
}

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

QList<PupilAccount> ClassAccounts::create(const QList<Pupil>& pupils, const QString& className,
                                          const Keeper& beforeCommit)
{
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(?::bigint)"), {AccountLock});

    Rows rows =
        m_db.exec(QStringLiteral("SELECT usr_firstname, usr_lastname, usr_username FROM usr_data "
                                 "WHERE usr_class = ?"),
                  {className});
    const int before = rows.count();
    QHash<QString, QString> existingNames;
    for (; !rows.atEnd(); rows.next())
        existingNames.insert(nameKey(rows.text(QStringLiteral("usr_firstname")).trimmed(),
                                     rows.text(QStringLiteral("usr_lastname")).trimmed()),
                             rows.text(QStringLiteral("usr_username")));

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
        const auto known = existingNames.constFind(nameKey(p.firstName, p.lastName));
        if (known != existingNames.cend()) {
            a.existed = true;
            a.userName = *known;
            accounts.append(a);
            continue;
        }
        const QString base = userNameBase(p.firstName, p.lastName);
        for (int n = 1; a.userName.isEmpty(); ++n) {
            const QString candidate = n == 1 ? base : base + QString::number(n);
            if (m_db.exec(QStringLiteral(
                              "SELECT 1 AS taken FROM usr_data WHERE lower(usr_username) = ?"),
                          {candidate})
                    .isEmpty())
                a.userName = candidate;
        }
        a.password = randomPassword();
        tx.write(insert,
                 {a.userName, hashPassword(a.password), p.firstName, p.lastName, className});
        accounts.append(a);
    }
    beforeCommit(accounts);
    tx.commit();

    int made = 0;
    for (const PupilAccount& a : accounts)
        made += a.existed ? 0 : 1;
    if (made > 0) {
        const Rows check = m_db.exec(
            QStringLiteral("SELECT count(*) AS n FROM usr_data WHERE usr_class = ?"), {className});
        if (check.integer(QStringLiteral("n")) != before + made)
            throw DbError(QStringLiteral("Die Konten wurden nicht gespeichert (die Verbindung zur "
                                         "Datenbank brach ab); bitte erneut versuchen."));
    }
    return accounts;
}
