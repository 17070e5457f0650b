#include "admin/SoundCommands.h"

#include "admin/SoundStore.h"
#include "admin/Speech.h"
#include "errors/LtError.h"
#include "store/Database.h"

#include <QDir>
#include <QSaveFile>

namespace {

const QString SoundHelp = QStringLiteral(
    "Aufruf: lingotak-admin ton laden ORDNER\n"
    "        lingotak-admin ton standard [DATEI]\n"
    "\n"
    "ton laden    lädt die Klänge <id>_1.mp3 (das Wort) und <id>_2.mp3 (der Satz) aus\n"
    "             ORDNER in die Datenbank, z. B. selbst aufgenommene; schon gespeicherte\n"
    "             Klänge dieser Wörter werden ersetzt. Die Schülerrechner holen sie von\n"
    "             dort, sobald sie gebraucht werden. Alle Dateien werden geprüft, bevor\n"
    "             etwas gespeichert wird.\n"
    "ton standard spricht den Ersatzklang Standard.mp3 (Standard: im aktuellen Ordner),\n"
    "             der gespielt wird, wenn ein Klang fehlt. Braucht keine Datenbank.\n"
    "\n"
    "Optionen:\n"
    "  --config DATEI   Einstellungsdatei (sonst ~/.config/lingotak/admin.xml, wenn es sie\n"
    "                   gibt, und sonst /etc/lingotak/admin.xml)\n");

constexpr int Done = 0;
constexpr int Usage = 2;

} // namespace

QString fallbackSoundText()
{
    return QStringLiteral("Sorry, this sound is missing.");
}

int runSoundCommand(const QStringList& words, bool help,
                    const std::function<std::unique_ptr<Database>()>& connect, QTextStream& out,
                    QTextStream& err)
{
    if (help) {
        out << SoundHelp;
        return Done;
    }
    const QString verb = words.value(1);
    if (verb == QStringLiteral("laden") && words.size() == 3) {
        auto db = connect();
        const int loaded = loadSoundFolder(*db, words.at(2));
        out << QStringLiteral("%1 Klänge in die Datenbank geladen.\n").arg(loaded);
        return Done;
    }
    if (verb == QStringLiteral("standard") && words.size() <= 3) {
        const QString path = words.size() == 3 ? words.at(2) : QStringLiteral("Standard.mp3");
        const QByteArray mp3 = spokenMp3(fallbackSoundText());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(mp3) != mp3.size() || !file.commit())
            throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                              .arg(path, file.errorString()));
        out << QStringLiteral("Ersatzklang geschrieben: %1\n").arg(QDir::toNativeSeparators(path));
        return Done;
    }
    err << QStringLiteral("Aufruf: lingotak-admin ton laden ORDNER | ton standard [DATEI]\n"
                          "„lingotak-admin ton --help“ erklärt die Befehle.\n");
    return Usage;
}
