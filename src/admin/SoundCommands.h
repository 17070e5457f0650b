#pragma once

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

class Database;

// "lingotak-admin ton laden ORDNER", "lingotak-admin ton sprechen CODE ORDNER" and
// "lingotak-admin ton standard [DATEI]".
// words are the command's words ("ton", the verb, its arguments); connect opens the
// database when the command needs it. Returns the tool's exit code.
int runSoundCommand(const QStringList& words, bool help,
                    const std::function<std::unique_ptr<Database>()>& connect, QTextStream& out,
                    QTextStream& err);

// Speaks the two sounds of every word of the exercise code into folder, as "uebung
// anlegen" speaks them, keeping the files that are there already; returns how many it
// wrote. Throws InputRejected for an unknown code.
int speakExerciseSounds(Database& db, const QString& code, const QString& folder);

// What Standard.mp3 says: played in place of a sound that is missing.
QString fallbackSoundText();
