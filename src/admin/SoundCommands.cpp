/*
 * Picks the action from the verb and the exact number of words, and opens the database only after
 * both fit and only for the verbs that need it. Loading is left to loadSoundFolder; speaking goes
 * through spokenMp3 and writeFile. Files from speakExerciseSounds carry the names that
 * loadSoundFolder expects, so a folder can be spoken, partly replaced by recordings and then
 * loaded. Failures leave as exceptions; only a wrong call returns the usage code.
 */
#include "admin/SoundCommands.h"

#include "admin/ExerciseCatalogue.h"
#include "admin/SoundStore.h"
#include "admin/Speech.h"
#include "errors/LtError.h"
#include "store/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString SoundHelp = QStringLiteral(
    "Aufruf: lingotak-admin ton laden ORDNER\n"
    "        lingotak-admin ton sprechen CODE ORDNER\n"
    "        lingotak-admin ton standard [DATEI]\n"
    "\n"
    "ton laden    lädt die Klänge <id>_1.mp3 (das Wort) und <id>_2.mp3 (der Satz) aus\n"
    "             ORDNER in die Datenbank, z. B. selbst aufgenommene; schon gespeicherte\n"
    "             Klänge dieser Wörter werden ersetzt. Die Schülerrechner holen sie von\n"
    "             dort, sobald sie gebraucht werden. Alle Dateien werden geprüft, bevor\n"
    "             etwas gespeichert wird.\n"
    "ton sprechen spricht die Klänge <id>_1.mp3 und <id>_2.mp3 jedes Wortes der Übung CODE\n"
    "             in ORDNER, so wie „uebung anlegen“ sie spricht; schon vorhandene Dateien\n"
    "             bleiben. Die Datenbank wird nur gelesen.\n"
    "ton standard spricht den Ersatzklang Standard.mp3 (Standard: im aktuellen Ordner),\n"
    "             der gespielt wird, wenn ein Klang fehlt. Braucht keine Datenbank.\n"
    "\n"
    "Optionen:\n"
    "  --config DATEI   Einstellungsdatei (sonst ~/.config/lingotak/admin.xml, wenn es sie\n"
    "                   gibt, und sonst /etc/lingotak/admin.xml)\n");

constexpr int Done = 0;
constexpr int Usage = 2;

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write leaves
// an earlier file as it was. This matters to speakExerciseSounds, which takes an existing file for
// a finished one.
void writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(path, file.errorString()));
}

} // namespace

int speakExerciseSounds(Database& db, const QString& code, const QString& folder)
{
    ExerciseCatalogue catalogue(db);
    // The code is looked up before the folder is made, so an unknown code leaves no empty folder
    // behind.
    const QList<StoredWord> words = catalogue.words(catalogue.find(code).id);
    // mkpath also succeeds when the folder is there already, and creates missing parents.
    if (!QDir().mkpath(folder))
        throw LtError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(folder));
    const QDir dir(folder);
    int spoken = 0;
    for (const StoredWord& s : words) {
        const NewWord& w = s.word;
        const QString id = QString::number(s.id);
        const QString word = dir.filePath(id + QStringLiteral("_1.mp3"));
        const QString sentence = dir.filePath(id + QStringLiteral("_2.mp3"));
        // Each of the two files is checked for itself, so a run that broke off can be repeated and
        // speaks only what is lacking. The text is not compared: after a word has changed, its old
        // file must be deleted to have it spoken anew.
        if (!QFileInfo::exists(word)) {
            writeFile(word, spokenMp3(w.english));
            ++spoken;
        }
        if (!QFileInfo::exists(sentence)) {
            // The sentence depends on the fragments on both sides of the word, while the first
            // sound uses the English word alone.
            writeFile(sentence, spokenMp3(sentenceFor(w.beforeEnglish, w.english, w.nextEnglish)));
            ++spoken;
        }
    }
    return spoken;
}

QString fallbackSoundText()
{
    return QStringLiteral("Sorry, this sound is missing.");
}

int runSoundCommand(const QStringList& words, bool help,
                    const std::function<std::unique_ptr<Database>()>& connect, QTextStream& out,
                    QTextStream& err)
{
    // Help comes before the verb is looked at, so it works without a database and with incomplete
    // words.
    if (help) {
        out << SoundHelp;
        return Done;
    }
    // value(1) gives an empty text when no verb was typed; that matches none of the verbs and ends
    // at the usage message.
    const QString verb = words.value(1);
    // The count includes "ton" and the verb, so three words mean exactly one argument. Surplus
    // arguments are refused rather than ignored.
    if (verb == QStringLiteral("laden") && words.size() == 3) {
        auto db = connect();
        const int loaded = loadSoundFolder(*db, words.at(2));
        out << QStringLiteral("%1 Klänge in die Datenbank geladen.\n").arg(loaded);
        return Done;
    }
    if (verb == QStringLiteral("sprechen") && words.size() == 4) {
        auto db = connect();
        const int spoken = speakExerciseSounds(*db, words.at(2), words.at(3));
        out << QStringLiteral("%1 Klänge gesprochen in %2\n")
                   .arg(spoken)
                   .arg(QDir::toNativeSeparators(words.at(3)));
        return Done;
    }
    // The file name may be missing: two words write Standard.mp3 into the current folder, three
    // name the target. An existing file is replaced, unlike with "sprechen".
    if (verb == QStringLiteral("standard") && words.size() <= 3) {
        const QString path = words.size() == 3 ? words.at(2) : QStringLiteral("Standard.mp3");
        writeFile(path, spokenMp3(fallbackSoundText()));
        out << QStringLiteral("Ersatzklang geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
        return Done;
    }
    err << QStringLiteral("Aufruf: lingotak-admin ton laden ORDNER | ton sprechen CODE ORDNER | "
                          "ton standard [DATEI]\n"
                          "„lingotak-admin ton --help“ erklärt die Befehle.\n");
    return Usage;
}
