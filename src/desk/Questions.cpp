/*
 * Words the questions put before a change, as plain Question values with a title, a text and the
 * label of the confirming button. The functions read nothing but their arguments and change
 * nothing; asking and acting are left to the caller. The texts on several accounts share names(),
 * which cuts long lists short. Counts are mostly filled in before names and titles, so that a
 * percent sign in a name is not taken for a place still to be filled.
 */
#include "desk/Questions.h"

namespace Questions {

// Lists the names in the order given. With 15 accounts and max 12 it gives twelve names and then "
// und 3 weitere"; with 12 or fewer nothing is added.
QString names(const QList<AccountInfo>& accounts, int max)
{
    QStringList shown;
    for (const AccountInfo& a : accounts) {
        if (shown.size() == max)
            break;
        // Both names go in by one arg() call, so text from the first is not searched for markers.
        // simplified() removes the stray blank when one of them is empty.
        shown << QStringLiteral("%1 %2").arg(a.firstName, a.lastName).simplified();
    }
    QString text = shown.join(QStringLiteral(", "));
    if (accounts.size() > max)
        text += QStringLiteral(" und %1 weitere").arg(accounts.size() - max);
    return text;
}

// Splits the accounts by awaitingSetUp and warns about those whose own password would stop
// working. The order of the accounts is kept within both groups.
Question resetPasswords(const QList<AccountInfo>& accounts)
{
    QList<AccountInfo> fresh;
    QList<AccountInfo> setUp;
    for (const AccountInfo& a : accounts)
        (a.awaitingSetUp ? fresh : setUp) << a;
    Question q;
    q.title = QStringLiteral("Passwort neu setzen");
    q.yes = accounts.size() == 1 ? QStringLiteral("Passwort neu setzen")
                                 : QStringLiteral("Alle %1 neu setzen").arg(accounts.size());
    QStringList lines;
    lines << (accounts.size() == 1
                  ? QStringLiteral("Das Konto von %1 bekommt ein neues Passwort und eine "
                                   "Zugangskarte.")
                        .arg(names(accounts))
                  : QStringLiteral("%1 Konten bekommen ein neues Passwort und eine Zugangskarte: "
                                   "%2.")
                        .arg(accounts.size())
                        .arg(names(accounts)));
    // The second way is offered when both kinds are present. With none set up it would be the same
    // as the main button, and with all set up it would reach nobody. Of five accounts with two set
    // up, it offers the other three.
    if (!setUp.isEmpty()) {
        lines << QStringLiteral("Schon eingerichtet (das eigene Passwort gilt danach nicht "
                                "mehr): %1.")
                     .arg(names(setUp));
        if (!fresh.isEmpty())
            q.alternative = QStringLiteral("Nur die %1 nicht eingerichteten").arg(fresh.size());
    }
    lines << QStringLiteral("„Rückgängig“ gibt jedem Konto sein bisheriges Passwort zurück, "
                            "solange dort noch kein eigenes neues gewählt wurde.");
    q.text = lines.join(u'\n');
    return q;
}

// Both wordings take the count as %1 and the names as %2, so one chain of arg() calls serves
// either; a changed text must keep that order.
Question setActive(const QList<AccountInfo>& accounts, bool active)
{
    Question q;
    q.title = active ? QStringLiteral("Konten aktivieren") : QStringLiteral("Konten deaktivieren");
    q.yes = active ? QStringLiteral("Aktivieren") : QStringLiteral("Deaktivieren");
    q.text = (active ? QStringLiteral("%1 Konten aktivieren: %2.\nDas bisherige Passwort gilt "
                                      "wieder.")
                     : QStringLiteral("%1 Konten deaktivieren: %2.\nSie können sich nicht mehr "
                                      "anmelden; ihre Ergebnisse bleiben. „Rückgängig“ oder "
                                      "„Aktivieren“ öffnet sie wieder."))
                 .arg(accounts.size())
                 .arg(names(accounts));
    return q;
}

Question moveClass(const QString& from, const QString& to, int accounts)
{
    Question q;
    q.title = QStringLiteral("Klasse versetzen");
    q.yes = QStringLiteral("Versetzen");
    // The count fills %1 first; the two class names then fill %2 and %3 in one call, so neither is
    // searched for markers.
    q.text = QStringLiteral("Alle %1 Konten der Klasse %2 kommen in die Klasse %3.")
                 .arg(accounts)
                 .arg(from, to);
    return q;
}

Question withdraw(const ExerciseSummary& exercise)
{
    Question q;
    q.title = QStringLiteral("Übung zurückziehen");
    q.yes = QStringLiteral("Zurückziehen");
    // The title has a place of its own directly after the code and brings its blank, quotes and
    // brackets along. An exercise without a title therefore leaves no empty brackets.
    q.text = QStringLiteral("Die Übung %1%2 zurückziehen?\nDie Schülerinnen und Schüler finden "
                            "den Code dann nicht mehr; Wörter und Ergebnisse bleiben, und "
                            "„Wiederherstellen“ bringt den Code zurück.")
                 .arg(exercise.code, exercise.title.isEmpty()
                                         ? QString()
                                         : QStringLiteral(" („%1“)").arg(exercise.title));
    return q;
}

// Pupils of a class list are not accounts yet, so names() cannot take them and the cut after
// twelve names is done here. For 30 pupils the text shows twelve and " und 18 weitere".
Question createAccounts(const QList<Pupil>& pupils, const QString& folder)
{
    QStringList classes;
    // Hides the function names() within this function.
    QStringList names;
    for (const Pupil& p : pupils) {
        // Each class is named once, in the order of its first pupil, since a list may mix classes.
        if (!classes.contains(p.className))
            classes << p.className;
        if (names.size() < 12)
            names << QStringLiteral("%1 %2").arg(p.firstName, p.lastName).simplified();
    }
    QString shown = names.join(QStringLiteral(", "));
    if (pupils.size() > names.size())
        shown += QStringLiteral(" und %1 weitere").arg(pupils.size() - names.size());
    Question q;
    q.title = QStringLiteral("Konten anlegen");
    q.yes = QStringLiteral("Konten anlegen");
    q.text = QStringLiteral("Für %1 Schülerinnen und Schüler der Klasse %2 Konten anlegen "
                            "(wer schon eines hat, wird übersprungen): %3.\nDie Zugangskarten "
                            "kommen in %4.")
                 .arg(pupils.size())
                 .arg(classes.join(QStringLiteral(", ")), shown, folder);
    return q;
}

// The counts are passed in, so the caller has to fetch them before asking. No alternative is set,
// as there is no lesser form of this deletion; the text points to the export instead.
Question deletePupil(const AccountInfo& pupil, const PupilRowCounts& rows)
{
    Question q;
    q.title = QStringLiteral("Schüler löschen");
    q.yes = QStringLiteral("Löschen");
    q.text = QStringLiteral("%1 mit allen gespeicherten Daten löschen?\n%2 Anmeldungen, %3 "
                            "Übungsversuche, %4 falsche Antworten, %5 Fehlerprotokoll-Einträge.\n"
                            "Das kann nicht rückgängig gemacht werden; „Daten ausgeben“ sichert "
                            "sie vorher als Datei.")
                 .arg(accountLabel(pupil))
                 .arg(rows.logins)
                 .arg(rows.progress)
                 .arg(rows.wrong)
                 .arg(rows.errorLogs);
    return q;
}

// The description is shown as given, on a line of its own, so it has to make sense to the reader
// without further context.
Question undo(const QString& change)
{
    Question q;
    q.title = QStringLiteral("Rückgängig machen");
    q.yes = QStringLiteral("Rückgängig machen");
    q.text = QStringLiteral("Diese Änderung zurücknehmen?\n%1").arg(change);
    return q;
}

} // namespace Questions
