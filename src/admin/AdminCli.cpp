#include "admin/AdminCli.h"

#include "admin/AdminError.h"
#include "admin/ClassList.h"
#include "admin/Csv.h"
#include "admin/ExerciseCreator.h"
#include "admin/LoginSheet.h"
#include "admin/MistakeReport.h"
#include "admin/SoundCommands.h"
#include "admin/WordList.h"
#include "common/ConfigReader.h"
#include "errors/ErrorText.h"
#include "store/Database.h"
#include "store/DbError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace {

enum Exit
{
    Done = 0,
    Refused = 1,
    Usage = 2,
    Failed = 3
};

// The longest the server works on one statement of the tool.
constexpr int StatementLimitSeconds = 60;

const QString MainHelp = QStringLiteral(
    "Aufruf: lingotak-admin [--config DATEI] BEFEHL ...\n"
    "\n"
    "Verwaltung für Lingotak: Übungen, Schülerkonten und Fehlerauswertung.\n"
    "\n"
    "Befehle:\n"
    "  uebung anlegen LISTE.csv    Wortliste als Übung mit Klängen anlegen\n"
    "  klasse anlegen KLASSE.csv   Schülerkonten aus einer Klassenliste anlegen\n"
    "  fehler CODE                 zeigen, was die Klasse in einer Übung falsch schreibt\n"
    "  ton laden ORDNER            Klänge <id>_1.mp3/<id>_2.mp3 in die Datenbank laden\n"
    "  ton standard [DATEI]        den Ersatzklang Standard.mp3 sprechen\n"
    "\n"
    "Optionen:\n"
    "  --config DATEI   Einstellungsdatei (sonst config.xml neben dem Programm)\n"
    "  --help           diese Hilfe; „lingotak-admin BEFEHL --help“ erklärt einen Befehl\n");

const QString ExerciseHelp = QStringLiteral(
    "Aufruf: lingotak-admin uebung anlegen LISTE.csv [--titel TEXT] [--ordner ORDNER]\n"
    "                                  [--archiv DATEI]\n"
    "\n"
    "Legt aus einer Wortliste eine Übung an und gibt ihren Code aus.\n"
    "\n"
    "Die Liste ist eine CSV-Datei in UTF-8, getrennt durch Komma oder Semikolon, mit\n"
    "höchstens 10 Wörtern. Spalten in dieser Reihenfolge oder mit Kopfzeile benannt:\n"
    "  Deutsch; Englisch; Davor Deutsch; Davor Englisch; Danach Deutsch;\n"
    "  Danach Englisch; Lücke\n"
    "Nur Deutsch und Englisch sind Pflicht. „Lücke“ ist das Lückenmuster für Stufe 2\n"
    "(„#“ für jeden versteckten Buchstaben, z. B. h#u#e); fehlt es, versteckt das\n"
    "Programm die Buchstaben, die deutschsprachige Lernende oft falsch schreiben.\n"
    "Alle Zeilen werden geprüft, bevor etwas gespeichert wird.\n"
    "\n"
    "Für jedes Wort entstehen <id>_1.mp3 (das Wort) und <id>_2.mp3 (der Satz).\n"
    "\n"
    "Optionen:\n"
    "  --titel TEXT      Titel der Übung (für Lehrkräfte; der Trainer zeigt ihn nicht)\n"
    "  --ordner ORDNER   Ordner für die Klänge (Standard: Sounds-<CODE>)\n"
    "  --archiv DATEI    Archiv der Klänge (Standard: Sounds-<CODE>.tar neben dem Ordner);\n"
    "                    es wird im Klangordner der Schülerrechner ausgepackt\n"
    "  --config DATEI    Einstellungsdatei (sonst config.xml neben dem Programm)\n");

const QString ClassHelp = QStringLiteral(
    "Aufruf: lingotak-admin klasse anlegen KLASSE.csv [--klasse NAME] [--ordner ORDNER]\n"
    "\n"
    "Legt für jede Schülerin und jeden Schüler der Klassenliste ein Konto an: mit\n"
    "vorläufigem Anmeldenamen und Passwort, das bei der ersten Anmeldung geändert wird.\n"
    "\n"
    "Die Liste ist eine CSV-Datei in UTF-8 mit Vorname und Nachname je Zeile (eine\n"
    "Kopfzeile „Vorname;Nachname“ ist erlaubt). Ein zweiter Lauf mit derselben Liste\n"
    "legt niemanden doppelt an: wer schon ein Konto hat, wird übersprungen.\n"
    "\n"
    "Es entstehen <KLASSE>-Zugangsdaten.html (Karten zum Ausschneiden) und\n"
    "<KLASSE>-Zugangsdaten.csv mit den Zugangsdaten der neuen Konten.\n"
    "\n"
    "Optionen:\n"
    "  --klasse NAME     Name der Klasse (Standard: Dateiname der Liste ohne .csv)\n"
    "  --ordner ORDNER   Ordner für die beiden Dateien (Standard: aktueller Ordner)\n"
    "  --config DATEI    Einstellungsdatei (sonst config.xml neben dem Programm)\n");

const QString ReportHelp = QStringLiteral(
    "Aufruf: lingotak-admin fehler CODE [--von DATUM] [--bis DATUM] [--html DATEI]\n"
    "                              [--csv DATEI]\n"
    "\n"
    "Zeigt je Wort der Übung, wie viele Schülerinnen und Schüler es geübt und in jeder\n"
    "Stufe falsch geschrieben haben, die häufigsten falschen Formen, ihren Vergleich mit\n"
    "dem Wort Buchstabe für Buchstabe und die Art des Fehlers.\n"
    "\n"
    "Optionen:\n"
    "  --von DATUM      nur Übungen ab diesem Tag (TT.MM.JJJJ oder JJJJ-MM-TT)\n"
    "  --bis DATUM      nur Übungen bis zu diesem Tag\n"
    "  --html DATEI     zusätzlich eine Seite mit Balkendiagrammen schreiben\n"
    "  --csv DATEI      zusätzlich die Daten für eine Tabellenkalkulation schreiben\n"
    "  --config DATEI   Einstellungsdatei (sonst config.xml neben dem Programm)\n");

// The parsed command line: words in order, options by name.
struct Call
{
    QStringList words;
    QHash<QString, QString> options;
    bool help = false;
};

const QSet<QString> ValueOptions = {
    QStringLiteral("config"), QStringLiteral("titel"),  QStringLiteral("ordner"),
    QStringLiteral("archiv"), QStringLiteral("klasse"), QStringLiteral("von"),
    QStringLiteral("bis"),    QStringLiteral("html"),   QStringLiteral("csv")};

class UsageError : public LtError
{
public:
    using LtError::LtError;
};

Call parse(const QStringList& args)
{
    Call call;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h") ||
            a == QStringLiteral("hilfe")) {
            call.help = true;
        } else if (a.startsWith(QStringLiteral("--"))) {
            QString name = a.mid(2);
            QString value;
            const qsizetype eq = name.indexOf(u'=');
            const bool inlineValue = eq >= 0;
            if (inlineValue) {
                value = name.mid(eq + 1);
                name = name.left(eq);
            }
            if (!ValueOptions.contains(name))
                throw UsageError(QStringLiteral("Unbekannte Option %1").arg(a));
            if (!inlineValue) {
                if (i + 1 >= args.size())
                    throw UsageError(QStringLiteral("Nach --%1 fehlt der Wert").arg(name));
                value = args.at(++i);
            }
            if (call.options.contains(name))
                throw UsageError(QStringLiteral("Die Option --%1 steht doppelt").arg(name));
            call.options.insert(name, value);
        } else {
            call.words.append(a);
        }
    }
    return call;
}

void allowOnly(const Call& call, const QStringList& names)
{
    for (auto it = call.options.cbegin(); it != call.options.cend(); ++it)
        if (it.key() != QStringLiteral("config") && !names.contains(it.key()))
            throw UsageError(
                QStringLiteral("Die Option --%1 gehört nicht zu diesem Befehl").arg(it.key()));
}

// Connects as the pupils' program does, from config.xml beside the program or --config.
std::unique_ptr<Database> connect(const Call& call)
{
    const QString path = call.options.value(
        QStringLiteral("config"),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.xml")));
    AppSettings settings;
    ConnectionParams params;
    try {
        settings = readConfig(path);
        params = connectionParams(settings);
    } catch (const LtError& e) {
        throw ConfigInvalid(
            QStringLiteral("Problem mit der config.xml (%1): %2").arg(path, standardErrorText(e)));
    }
    if (!isLocalMode(settings.strDBMode))
        throw ConfigInvalid(
            QStringLiteral("Problem mit der config.xml (%1): DBMode ist nicht „local“").arg(path));
    // The server ends each statement of the tool after a minute (a report over years of
    // practice, a wait for another teacher's code lock); the tool waits a little longer,
    // so that the server's own message arrives.
    params.timeoutSeconds = StatementLimitSeconds + 5;
    params.sessionSettings.append(
        {QStringLiteral("statement_timeout"), QStringLiteral("%1s").arg(StatementLimitSeconds)});
    auto db = std::make_unique<Database>(QStringLiteral("lingotak-admin"));
    db->setParams(params);
    try {
        db->open();
    } catch (const LtError& e) {
        throw DbConnectionError(QStringLiteral("Keine Verbindung zur Datenbank %1 auf %2:%3: %4")
                                    .arg(params.database, params.host)
                                    .arg(params.port)
                                    .arg(standardErrorText(e)));
    }
    return db;
}

int createExercise(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("titel"), QStringLiteral("ordner"), QStringLiteral("archiv")});
    if (call.words.size() != 3)
        throw UsageError(QStringLiteral("Bitte genau eine Wortliste angeben: "
                                        "lingotak-admin uebung anlegen LISTE.csv"));
    const QString title = call.options.value(QStringLiteral("titel")).trimmed();
    if (title.size() > 200 || title.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))))
        throw UsageError(QStringLiteral("Der Titel darf höchstens 200 Zeichen lang sein und keine "
                                        "Steuerzeichen enthalten"));
    const QList<NewWord> words = parseWordList(readCsvFile(call.words.at(2)));
    auto db = connect(call);
    ExerciseCreator creator(*db);
    const CreatedExercise made = creator.create(
        words, call.options.value(QStringLiteral("titel")).trimmed(),
        call.options.value(QStringLiteral("ordner")), call.options.value(QStringLiteral("archiv")));
    out << QStringLiteral("Übung angelegt mit %1 Wörtern.\n").arg(words.size());
    out << QStringLiteral("Klänge: %1\n").arg(QDir::toNativeSeparators(made.soundFolder));
    out << QStringLiteral("Archiv für den Klangordner der Schülerrechner: %1\n")
               .arg(QDir::toNativeSeparators(made.archive));
    out << QStringLiteral("Code: %1\n").arg(made.code);
    return Done;
}

// A file name part from a class name: letters, digits, "-" and "_" only.
QString fileNamePart(const QString& text)
{
    QString part;
    for (const QChar c : text)
        part += c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : u'_';
    return part.isEmpty() ? QStringLiteral("Klasse") : part;
}

// Writes a file that holds passwords, readable by its owner only.
void writePrivate(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(data) != data.size() || !file.commit())
        throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(path, file.errorString()));
}

int createClass(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("klasse"), QStringLiteral("ordner")});
    if (call.words.size() != 3)
        throw UsageError(QStringLiteral("Bitte genau eine Klassenliste angeben: "
                                        "lingotak-admin klasse anlegen KLASSE.csv"));
    const QString listPath = call.words.at(2);
    const QList<Pupil> pupils = parseClassList(readCsvFile(listPath));
    const QString className =
        call.options.value(QStringLiteral("klasse"), QFileInfo(listPath).completeBaseName())
            .trimmed();
    if (className.isEmpty() || className.size() > 60)
        throw UsageError(
            QStringLiteral("Bitte einen Klassennamen von 1 bis 60 Zeichen mit --klasse angeben"));

    const QDir folder(call.options.value(QStringLiteral("ordner"), QDir::currentPath()));
    if (!folder.exists())
        throw UsageError(QStringLiteral("Den Ordner %1 gibt es nicht").arg(folder.path()));
    QString base = folder.filePath(fileNamePart(className) + QStringLiteral("-Zugangsdaten"));
    // An earlier sheet holds passwords that exist nowhere else: never overwrite it.
    for (int n = 2; QFileInfo::exists(base + QStringLiteral(".html")) ||
                    QFileInfo::exists(base + QStringLiteral(".csv"));
         ++n)
        base = folder.filePath(fileNamePart(className) + QStringLiteral("-Zugangsdaten-%1").arg(n));
    const QString html = base + QStringLiteral(".html");
    const QString csv = base + QStringLiteral(".csv");

    auto db = connect(call);
    ClassAccounts maker(*db);
    QList<PupilAccount> accounts;
    bool written = false;
    try {
        accounts = maker.create(pupils, className, [&](const QList<PupilAccount>& made) {
            for (const PupilAccount& a : made)
                if (!a.existed) {
                    written = true;
                    writePrivate(html, loginSheetHtml(made, className));
                    writePrivate(csv, loginSheetCsv(made, className));
                    break;
                }
        });
    } catch (const DbCommitUnknownError&) {
        throw; // perhaps stored: the sheet holds the only copy of the passwords
    } catch (...) {
        if (written) {
            QFile::remove(html);
            QFile::remove(csv);
        }
        throw;
    }
    QStringList existing;
    for (const PupilAccount& a : accounts)
        if (a.existed)
            existing.append(
                QStringLiteral("%1 %2 (%3)").arg(a.pupil.firstName, a.pupil.lastName, a.userName));
    const qsizetype made = accounts.size() - existing.size();
    out << QStringLiteral("Klasse %1: %2 neue Konten angelegt.\n").arg(className).arg(made);
    if (!existing.isEmpty())
        out << QStringLiteral("Schon vorhanden und übersprungen (%1): %2\n")
                   .arg(existing.size())
                   .arg(existing.join(QStringLiteral(", ")));
    if (made > 0) {
        out << QStringLiteral("Zugangskarten zum Ausdrucken: %1\n")
                   .arg(QDir::toNativeSeparators(html));
        out << QStringLiteral("Zugangsdaten als Tabelle: %1\n").arg(QDir::toNativeSeparators(csv));
        out << QStringLiteral(
            "Die beiden Dateien enthalten die Passwörter: nach dem Austeilen löschen.\n");
    }
    return Done;
}

QDate dateOption(const Call& call, const QString& name)
{
    if (!call.options.contains(name))
        return {};
    const QString text = call.options.value(name).trimmed();
    QDate date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError(
            QStringLiteral("--%1 %2 ist kein Datum (TT.MM.JJJJ oder JJJJ-MM-TT)").arg(name, text));
    return date;
}

void writeReportFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(path, file.errorString()));
}

int reportMistakes(const Call& call, QTextStream& out)
{
    allowOnly(call, {QStringLiteral("von"), QStringLiteral("bis"), QStringLiteral("html"),
                     QStringLiteral("csv")});
    if (call.words.size() != 2)
        throw UsageError(
            QStringLiteral("Bitte genau einen Übungscode angeben: lingotak-admin fehler CODE"));
    const QDate from = dateOption(call, QStringLiteral("von"));
    const QDate to = dateOption(call, QStringLiteral("bis"));
    auto db = connect(call);
    const ExerciseMistakes report = MistakeReport(*db).load(call.words.at(1), from, to);
    out << mistakesTable(report);
    if (call.options.contains(QStringLiteral("html"))) {
        const QString path = call.options.value(QStringLiteral("html"));
        writeReportFile(path, mistakesHtml(report));
        out << QStringLiteral("Seite geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
    }
    if (call.options.contains(QStringLiteral("csv"))) {
        const QString path = call.options.value(QStringLiteral("csv"));
        writeReportFile(path, mistakesCsv(report));
        out << QStringLiteral("Tabelle geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
    }
    return Done;
}

} // namespace

int runAdmin(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Call call;
    bool writing = false; // a failing command that writes says that nothing was stored
    try {
        call = parse(args);
        const QString command = call.words.value(0);
        const QString verb = call.words.value(1);
        if (command.isEmpty()) {
            (call.help ? out : err) << MainHelp;
            return call.help ? Done : Usage;
        }
        writing = command != QStringLiteral("fehler");
        if (command == QStringLiteral("uebung") || command == QStringLiteral("übung")) {
            if (call.help) {
                out << ExerciseHelp;
                return Done;
            }
            if (verb != QStringLiteral("anlegen"))
                throw UsageError(
                    QStringLiteral("Unbekannt: uebung %1 (gemeint: uebung anlegen)").arg(verb));
            return createExercise(call, out);
        }
        if (command == QStringLiteral("klasse")) {
            if (call.help) {
                out << ClassHelp;
                return Done;
            }
            if (verb != QStringLiteral("anlegen"))
                throw UsageError(
                    QStringLiteral("Unbekannt: klasse %1 (gemeint: klasse anlegen)").arg(verb));
            return createClass(call, out);
        }
        if (command == QStringLiteral("fehler")) {
            if (call.help) {
                out << ReportHelp;
                return Done;
            }
            return reportMistakes(call, out);
        }
        if (command == QStringLiteral("ton")) {
            allowOnly(call, {});
            return runSoundCommand(
                call.words, call.help, [&] { return connect(call); }, out, err);
        }
        throw UsageError(QStringLiteral("Unbekannter Befehl „%1“").arg(command));
    } catch (const UsageError& e) {
        err << e.message() << QStringLiteral("\n„lingotak-admin --help“ zeigt die Befehle.\n");
        return Usage;
    } catch (const InputRejected& e) {
        for (const QString& problem : e.problems())
            err << problem << u'\n';
        if (writing)
            err << QStringLiteral("Es wurde nichts gespeichert.\n");
        return Refused;
    } catch (const ConfigInvalid& e) {
        err << e.message() << u'\n';
        return Failed;
    } catch (const DbCommitUnknownError& e) {
        err << standardErrorText(e) << u'\n';
        return Failed;
    } catch (const DbError& e) {
        err << standardErrorText(e) << u'\n';
        if (writing)
            err << QStringLiteral("Es wurde nichts gespeichert.\n");
        return Failed;
    } catch (const std::exception& e) {
        err << standardErrorText(e) << u'\n';
        return Failed;
    }
}
