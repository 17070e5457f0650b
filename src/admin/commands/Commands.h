#pragma once

#include "admin/OutputFiles.h"
#include "admin/WordList.h"

#include <QDate>
#include <functional>

#include <QTextStream>
#include <memory>

struct Call;
class Database;

// The commands of lingotak-admin, one file each. Each checks its call (UsageError),
// reads its input (InputRejected), writes its German messages to out and returns
// the exit code 0; errors are exceptions, which AdminCli turns into messages.

int createExercise(const Call& call, QTextStream& out);     // uebung anlegen
int changeExercise(const Call& call, QTextStream& out);     // uebung aendern
int withdrawExercise(const Call& call, QTextStream& out);   // uebung zurueckziehen
int restoreExercise(const Call& call, QTextStream& out);    // uebung wiederherstellen
int listExercises(const Call& call, QTextStream& out);      // uebungen
int createClass(const Call& call, QTextStream& out);        // klasse anlegen
int showClass(const Call& call, QTextStream& out);          // klasse zeigen
int moveClass(const Call& call, QTextStream& out);          // klasse versetzen
int reportClass(const Call& call, QTextStream& out);        // klasse bericht
int resetPassword(const Call& call, QTextStream& out);      // konto passwort
int deactivateAccounts(const Call& call, QTextStream& out); // konto deaktivieren
int activateAccounts(const Call& call, QTextStream& out);   // konto aktivieren
int reportMistakes(const Call& call, QTextStream& out);     // fehler
int movePupil(const Call& call, QTextStream& out);          // konto versetzen
int renamePupil(const Call& call, QTextStream& out);        // konto umbenennen
int deletePupil(const Call& call, QTextStream& out);        // konto loeschen
int exportPupil(const Call& call, QTextStream& out);        // konto auskunft
int prunePractice(const Call& call, QTextStream& out);      // aufbewahrung
int checkServer(const Call& call, QTextStream& out);        // pruefen

// The database of the call's settings file (--config, resolved by AdminCli).
std::unique_ptr<Database> connectFor(const Call& call);

// The options of a report: --von and --bis (the period; null when left out), --html
// and --csv (files to write).
QStringList reportOptions();
struct ReportPeriod
{
    QDate from;
    QDate to;
};
ReportPeriod reportPeriod(const Call& call);
// Writes the page and the table the call asks for (--html, --csv), each made only
// when asked and readable by the owner only, and names on out the files written.
void writeReportFiles(const Call& call, const std::function<QByteArray()>& html,
                      const std::function<QByteArray()>& csv, QTextStream& out);

// Every word with its gap pattern and German word, numbered: what the pupils will see.
QString wordTable(const QList<NewWord>& words);
