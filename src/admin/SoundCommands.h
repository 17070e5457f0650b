#pragma once

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

class Database;

// "lingotak-admin ton laden ORDNER" and "lingotak-admin ton standard [DATEI]".
// words are the command's words ("ton", the verb, its arguments); connect opens the
// database when the command needs it. Returns the tool's exit code.
int runSoundCommand(const QStringList& words, bool help,
                    const std::function<std::unique_ptr<Database>()>& connect, QTextStream& out,
                    QTextStream& err);

// What Standard.mp3 says: played in place of a sound that is missing.
QString fallbackSoundText();
