/*
 * Builds the German help texts of lingotak-admin and picks the one that belongs to a command.
 * mainHelp() gives the list of commands, while commandHelp() maps the name of a command to one of
 * the builders in the unnamed namespace. Each text ends with the shared ConfigOption block, which
 * mainHelp() follows with a pointer to the manual page. The column names of the two CSV lists are
 * put in at run time, the rest is fixed text. Nothing is printed here: the caller gets a string.
 */
#include "admin/HelpTexts.h"

#include "admin/ClassList.h"
#include "admin/WordList.h"

namespace {

// Kept in one place so that the search order for the settings file reads the same in every help
// text. It starts right with an option line and ends with a line break, so the text before it must
// end with a line break too. The description begins 20 characters in, like the option lists of
// exerciseHelp(), classHelp() and accountHelp(). As a constant at namespace scope it is set up
// during program start, so the help functions must not be called from static initialisers of other
// files.
const QString ConfigOption = QStringLiteral(
    "  --config DATEI    Einstellungsdatei (sonst ~/.config/lingotak/admin.xml, wenn es sie\n"
    "                    gibt, und sonst /etc/lingotak/admin.xml)\n");

QString exerciseHelp()
{
    // The pieces are joined into one literal, so a line of output ends only where "\n" stands, not
    // where a piece ends. arg() puts wordListColumns() in for %1 and runs before ConfigOption is
    // added, so it sees this literal alone. Another "%" followed by a digit in the prose would be
    // taken for a place marker as well.
    return QStringLiteral(
               "Aufruf: lingotak-admin uebung anlegen LISTE.csv [--titel TEXT] [--ordner ORDNER]\n"
               "                                  [--archiv DATEI] [--probe]\n"
               "        lingotak-admin uebung aendern CODE [LISTE.csv] [--probe]\n"
               "                                  [--wort NR|WORT --englisch TEXT --deutsch TEXT\n"
               "                                   --luecke MUSTER --davor-deutsch TEXT\n"
               "                                   --davor-englisch TEXT --danach-deutsch TEXT\n"
               "                                   --danach-englisch TEXT] [--titel TEXT]\n"
               "        lingotak-admin uebung zurueckziehen CODE\n"
               "        lingotak-admin uebung wiederherstellen CODE\n"
               "        lingotak-admin uebungen [--alle]\n"
               "\n"
               "anlegen: legt aus einer Wortliste eine Übung an, gibt jedes Wort mit seinem\n"
               "Lückenmuster und dann den Code aus. Mit --probe wird nur gezeigt, was entstünde.\n"
               "\n"
               "Die Liste ist eine CSV-Datei (UTF-8 oder Windows-1252, getrennt durch Semikolon,\n"
               "Komma oder Tabulator, z. B. aus Excel oder LibreOffice kopiert) mit höchstens 10\n"
               "Wörtern. Die erste Zeile benennt die Spalten, in beliebiger Reihenfolge:\n"
               "  %1\n"
               "Auch üblich: Vokabel/Wort/English für Englisch, Übersetzung/Bedeutung/German für\n"
               "Deutsch, Lückentext/Muster für Lücke. „Lücke“ ist das Lückenmuster für Stufe 2\n"
               "(„#“ für jeden versteckten Buchstaben, z. B. h#u#e); fehlt es, versteckt das\n"
               "Programm die Buchstaben, die deutschsprachige Lernende oft falsch schreiben.\n"
               "Eine Liste mit deutschen Wörtern in der Spalte Englisch wird als vertauscht\n"
               "abgelehnt. Alle Zeilen werden geprüft, bevor etwas gespeichert wird.\n"
               "Für jedes Wort entstehen <id>_1.mp3 (das Wort) und <id>_2.mp3 (der Satz).\n"
               "\n"
               "aendern: berichtigt eine Übung. Code, Wortnummern und alle Ergebnisse bleiben;\n"
               "die Klänge geänderter englischer Wörter und Sätze entstehen neu (Archiv\n"
               "Sounds-<CODE>-Korrektur.tar). Entweder eine berichtigte Liste mit denselben\n"
               "Wörtern in derselben Reihenfolge, oder einzelne Felder eines Wortes: --wort\n"
               "nennt seine Nummer (1 bis 10) oder das englische Wort.\n"
               "\n"
               "zurueckziehen: der Code gilt für die Schülerinnen und Schüler nicht mehr; Wörter,\n"
               "Fortschritt und Fehler bleiben für die Berichte erhalten.\n"
               "\n"
               "wiederherstellen: ein zurückgezogener Code gilt wieder, mit denselben Wörtern\n"
               "und Ergebnissen.\n"
               "\n"
               "uebungen: alle Codes mit Titel, Zahl der Wörter und letzter Übung; --alle zeigt\n"
               "auch die zurückgezogenen.\n"
               "\n"
               "Optionen:\n"
               "  --titel TEXT      Titel der Übung (für Lehrkräfte; der Trainer zeigt ihn nicht)\n"
               "  --ordner ORDNER   Ordner für die Klänge (Standard: Sounds-<CODE>)\n"
               "  --archiv DATEI    Archiv der Klänge (Standard: Sounds-<CODE>.tar neben dem\n"
               "                    Ordner), eine Sicherung: die Schülerrechner holen die Klänge\n"
               "                    aus der Datenbank\n"
               "  --probe           nur zeigen, nichts speichern\n")
               .arg(wordListColumns()) +
           ConfigOption;
}

// The usage lines show which option belongs to which subcommand, since the option list at the end
// is shared: --klasse, --ordner and --probe go with "anlegen", and --von, --bis, --html and --csv
// with "bericht". A new option therefore needs an entry in both places.
QString classHelp()
{
    // Here %1 stands in the middle of a line, after "Reihenfolge: ", and nothing wraps the text,
    // so a longer result of classListColumns() makes that line longer. A few lines of output are
    // split over two pieces, such as the first usage line: the piece that ends in "--ordner " has
    // no line break on purpose.
    return QStringLiteral(
               "Aufruf: lingotak-admin klasse anlegen KLASSE.csv [--klasse NAME] [--ordner "
               "ORDNER]\n"
               "                                  [--probe]\n"
               "        lingotak-admin klasse zeigen KLASSE\n"
               "        lingotak-admin klasse versetzen ALT NEU\n"
               "        lingotak-admin klasse bericht KLASSE [--von DATUM] [--bis DATUM]\n"
               "                                  [--html DATEI] [--csv DATEI]\n"
               "\n"
               "anlegen: legt für jede Schülerin und jeden Schüler der Klassenliste ein Konto an,\n"
               "mit vorläufigem Anmeldenamen und Passwort, die bei der ersten Anmeldung geändert\n"
               "werden. Die Liste ist eine CSV-Datei (UTF-8 oder Windows-1252; Semikolon, Komma\n"
               "oder Tabulator), deren erste Zeile die Spalten benennt, in beliebiger\n"
               "Reihenfolge: %1\n"
               "(auch Rufname, Familienname, Name). Weitere Spalten (z. B. Geburtsdatum) werden\n"
               "nicht gelesen. Eine Spalte Klasse legt die Klasse je Zeile fest; sonst gilt\n"
               "--klasse oder der Dateiname. Wer schon ein Konto hat, wird übersprungen. Es\n"
               "entstehen <KLASSE>-Zugangsdaten.html (Karten zum Ausschneiden) und .csv.\n"
               "\n"
               "zeigen: die Konten der Klasse mit Nummer, Anmeldenamen, Stand und letzter\n"
               "Anmeldung.\n"
               "\n"
               "versetzen: gibt allen Konten der Klasse ALT den Klassennamen NEU (neues\n"
               "Schuljahr). NEU darf noch keine Konten haben.\n"
               "\n"
               "bericht: je Schülerin/Schüler und Übung die Versuche, ob fertig, die falschen\n"
               "Antworten je Stufe und der letzte Übungstag.\n"
               "\n"
               "Optionen:\n"
               "  --klasse NAME     Klasse der Zeilen ohne eigene Klasse\n"
               "  --ordner ORDNER   Ordner für die Zugangsdaten (Standard: aktueller Ordner)\n"
               "  --probe           nur zeigen, nichts speichern\n"
               "  --von DATUM       nur Übungen ab diesem Tag (TT.MM.JJJJ oder JJJJ-MM-TT)\n"
               "  --bis DATUM       nur Übungen bis zu diesem Tag\n"
               "  --html DATEI      den Bericht zusätzlich als Seite schreiben\n"
               "  --csv DATEI       den Bericht zusätzlich für eine Tabellenkalkulation "
               "schreiben\n")
               .arg(classListColumns()) +
           ConfigOption;
}

// Serves two commands, as "aufbewahrung" is called without "konto" but is explained here with the
// accounts it affects. The two ways to preview differ, and the text has to keep them apart:
// "loeschen" only shows what would go until --ja is given, while "aufbewahrung" deletes unless
// --probe is given.
QString accountHelp()
{
    // There is no arg() on this literal, so a %1 added here would be printed as it stands until a
    // call is added, inside the sum and before ConfigOption. The German quotation marks are
    // characters of their own and need no backslash, unlike the plain double quote.
    return QStringLiteral(
               "Aufruf: lingotak-admin konto passwort NAME [--klasse K] [--ordner ORDNER]\n"
               "        lingotak-admin konto deaktivieren NAME... [--klasse K]\n"
               "        lingotak-admin konto aktivieren NAME... [--klasse K]\n"
               "        lingotak-admin konto versetzen NAME --nach KLASSE\n"
               "        lingotak-admin konto umbenennen NAME [--vorname TEXT] [--nachname TEXT]\n"
               "        lingotak-admin konto auskunft NAME --datei DATEI.html\n"
               "        lingotak-admin konto loeschen NAME [--ja]\n"
               "        lingotak-admin aufbewahrung JAHRE [--probe]\n"
               "\n"
               "NAME ist der Anmeldename, „Vorname Nachname“ (in Anführungszeichen) oder\n"
               "die Nummer „#12“, die „klasse zeigen“ ausgibt. Passt ein Name auf mehrere\n"
               "Konten oder auf keines, wird nichts geändert.\n"
               "\n"
               "passwort: vergibt ein neues, gut lesbares Passwort und schickt das Konto\n"
               "bei der nächsten Anmeldung durch die Einrichtung (eigener Anmeldename und\n"
               "eigenes Passwort). Gibt eine Zugangskarte aus und schreibt sie als\n"
               "<Anmeldename>-Zugangskarte.html.\n"
               "\n"
               "deaktivieren: das Konto kann sich nicht mehr anmelden (z. B. nach einem\n"
               "Schulwechsel); seine Ergebnisse bleiben. aktivieren macht es rückgängig.\n"
               "\n"
               "versetzen: ein einzelnes Konto kommt in eine andere Klasse. umbenennen:\n"
               "berichtigt Vor- oder Nachnamen; der Anmeldename bleibt.\n"
               "\n"
               "auskunft: schreibt alles, was über das Konto gespeichert ist (Konto,\n"
               "Anmeldungen, Übungsversuche, falsche Antworten, Fehlerprotokoll), als\n"
               "lesbare Seite, nur für Sie lesbar (z. B. für eine Auskunft nach der DSGVO).\n"
               "\n"
               "loeschen: zeigt, was gelöscht würde; mit --ja löscht es das Konto mit allen\n"
               "seinen Zeilen. Das kann nicht rückgängig gemacht werden.\n"
               "\n"
               "aufbewahrung JAHRE: löscht die Anmeldungen, Übungsversuche und falschen\n"
               "Antworten der Klassen, deren Schülerinnen und Schüler sich seit JAHRE Jahren\n"
               "weder angemeldet noch geübt haben; die Konten bleiben. --probe zeigt nur.\n"
               "\n"
               "Optionen:\n"
               "  --klasse K        nur Konten der Klasse K\n"
               "  --ordner ORDNER   Ordner für die Zugangskarte (Standard: aktueller Ordner)\n"
               "  --nach KLASSE     die neue Klasse (versetzen)\n"
               "  --datei DATEI     die Seite der Auskunft\n"
               "  --ja              wirklich löschen\n"
               "  --probe           nur zeigen, nichts löschen (aufbewahrung)\n") +
           ConfigOption;
}

// Describes two forms of one command: with a CODE, where --klasse and --schueler exclude each
// other, and without a CODE, where --klasse is required and all exercises of the class are
// reported. The second form is why --html can lead to several files: DATEI-CODE.html for each
// exercise.
QString reportHelp()
{
    // The note on answers that are two or more letters too short belongs to the description,
    // because readers would otherwise take the counts for complete. The date formats of --von are
    // also spelt out in classHelp(), so the two texts have to change together.
    return QStringLiteral(
               "Aufruf: lingotak-admin fehler CODE [--klasse KLASSE | --schueler NAME]\n"
               "                              [--von DATUM] [--bis DATUM] [--html DATEI]\n"
               "                              [--csv DATEI]\n"
               "        lingotak-admin fehler --klasse KLASSE [...]   alle Übungen der Klasse\n"
               "\n"
               "Zeigt je Wort der Übung, wie viele Schülerinnen und Schüler es geübt und in jeder\n"
               "Stufe falsch geschrieben haben, die häufigsten falschen Formen, ihren Vergleich "
               "mit\n"
               "dem Wort Buchstabe für Buchstabe und die Art des Fehlers. Antworten, die zwei "
               "oder\n"
               "mehr Buchstaben zu kurz sind, speichert der Trainer nicht; sie fehlen hier.\n"
               "\n"
               "Optionen:\n"
               "  --klasse KLASSE  nur die Antworten der Schülerinnen und Schüler dieser Klasse;\n"
               "                   ohne CODE jede Übung, die die Klasse geübt hat\n"
               "  --schueler NAME  nur die Antworten eines Schülers (Anmeldename, Name oder #Nr.)\n"
               "  --von DATUM      nur Übungen ab diesem Tag (TT.MM.JJJJ oder JJJJ-MM-TT)\n"
               "  --bis DATUM      nur Übungen bis zu diesem Tag (nicht vor --von)\n"
               "  --html DATEI     zusätzlich eine Seite mit Balkendiagrammen schreiben (bei\n"
               "                   mehreren Übungen je Code eine Datei, DATEI-CODE.html)\n"
               "  --csv DATEI      zusätzlich die Daten für eine Tabellenkalkulation schreiben\n"
               "Die Dateien sind nur für Sie lesbar; fehlt die Endung, wird sie ergänzt.\n") +
           ConfigOption;
}

// States the exit status, 0 when nothing stands out and 1 otherwise, because scripts may depend on
// it; a change of these values must be made here as well. The text also names the right that
// --reparieren needs: the login of the settings file must be allowed to alter roles.
QString checkHelp()
{
    return QStringLiteral(
               "Aufruf: lingotak-admin pruefen [--reparieren]\n"
               "\n"
               "Prüft für die IT, was ein Schüler mit dem gemeinsamen Passwort aus config.xml am\n"
               "Server verstellt haben könnte: Voreinstellungen der Schüleranmeldung (z. B. nur\n"
               "lesen, Zeitgrenzen), ihre Verbindungsgrenze, das Recht auf temporäre Tabellen,\n"
               "den Stand von db/roles.sql und den Schlüssel der Anmeldungen. Gibt 0 zurück,\n"
               "wenn nichts auffällt, sonst 1.\n"
               "\n"
               "Optionen:\n"
               "  --reparieren     setzt Voreinstellungen, Verbindungsgrenze und temporäre\n"
               "                   Rechte der Schüleranmeldungen zurück (die Anmeldung der\n"
               "                   Einstellungsdatei muss Rollen ändern dürfen)\n") +
           ConfigOption;
}

} // namespace

// The overview of all commands, with one line or two for each entry and no details; those stand in
// the builders above. A command that is added or renamed has to be entered here by hand, as the
// list is not derived from the names that commandHelp() compares.
QString mainHelp()
{
    // Descriptions start 31 characters in. The longest entry, "uebung wiederherstellen CODE", sets
    // that width: 2 spaces of indent, 28 characters and 1 space. A longer entry would mean moving
    // the whole column. ConfigOption stands before the closing line here, and as it already ends
    // with a line break, the "\n" in front of "Ausführlich" gives an empty line.
    return QStringLiteral(
               "Aufruf: lingotak-admin [--config DATEI] BEFEHL ...\n"
               "\n"
               "Verwaltung für Lingotak: Übungen, Schülerkonten und Auswertungen.\n"
               "\n"
               "Befehle:\n"
               "  uebung anlegen LISTE.csv     Wortliste als Übung mit Klängen anlegen\n"
               "  uebung aendern CODE ...      Übung berichtigen (Code und Ergebnisse bleiben)\n"
               "  uebung zurueckziehen CODE    Code aus dem Verkehr ziehen\n"
               "  uebung wiederherstellen CODE zurückgezogenen Code wieder gelten lassen\n"
               "  uebungen                     alle Übungen mit Titel, Wörtern, letzter Übung\n"
               "  klasse anlegen KLASSE.csv    Schülerkonten aus einer Klassenliste anlegen\n"
               "  klasse zeigen KLASSE         Konten einer Klasse mit letzter Anmeldung\n"
               "  klasse versetzen ALT NEU     Klasse ins neue Schuljahr umbenennen\n"
               "  klasse bericht KLASSE        was die Klasse je Übung geübt hat\n"
               "  konto passwort NAME          neues Passwort und Zugangskarte\n"
               "  konto deaktivieren NAME...   Konten sperren (aktivieren: entsperren)\n"
               "  konto versetzen|umbenennen   ein Konto in eine andere Klasse, Name berichtigen\n"
               "  konto auskunft|loeschen      alle Daten eines Kontos ausgeben, Konto löschen\n"
               "  aufbewahrung JAHRE           Übungsdaten lange verlassener Klassen löschen\n"
               "  fehler CODE                  was die Klasse in einer Übung falsch schreibt\n"
               "  pruefen [--reparieren]       Server auf Eingriffe mit dem Schülerpasswort "
               "prüfen\n"
               "  ton laden ORDNER             Klänge <id>_1.mp3/<id>_2.mp3 in die Datenbank "
               "laden\n"
               "  ton sprechen CODE ORDNER     Klänge einer Übung in einen Ordner sprechen\n"
               "  ton standard [DATEI]         den Ersatzklang Standard.mp3 sprechen\n"
               "\n"
               "Optionen:\n"
               "  --help           diese Hilfe; „lingotak-admin BEFEHL --help“ erklärt einen "
               "Befehl\n") +
           ConfigOption + QStringLiteral("\nAusführlich: man lingotak-admin\n");
}

// Expects the bare first word of a command, such as "klasse". The comparison is exact: capitals or
// a subcommand in the same string, as in "klasse zeigen", find nothing.
QString commandHelp(const QString& command)
{
    // Singular and plural lead to the same text, each in the spelling with "ue" and with "ü", so
    // users can type either. Strings are compared character by character without normalising, so a
    // "ü" made up of u and a combining mark does not match.
    if (command == QStringLiteral("uebung") || command == QStringLiteral("übung") ||
        command == QStringLiteral("uebungen") || command == QStringLiteral("übungen"))
        return exerciseHelp();
    if (command == QStringLiteral("klasse"))
        return classHelp();
    // "aufbewahrung" needs its own test, because it is a command of its own and not a subcommand
    // of "konto".
    if (command == QStringLiteral("konto") || command == QStringLiteral("aufbewahrung"))
        return accountHelp();
    if (command == QStringLiteral("fehler"))
        return reportHelp();
    // As with "uebung", both spellings are accepted, although the help text itself shows only
    // "pruefen".
    if (command == QStringLiteral("pruefen") || command == QStringLiteral("prüfen"))
        return checkHelp();
    // An empty string means that there is no text for this name, which also holds for an empty
    // command. Callers have to test for it before they print.
    return {};
}
