#pragma once

#include <QString>

class Database;
class Mp3Player;
class SoundSupply;

// Number of the system-wide application data folder.
constexpr int CSIDL_COMMON_APPDATA = 35;

// Path of a special folder by number, without a trailing separator. The common
// application data folder is the first folder of $XDG_DATA_DIRS, or /usr/local/share;
// on Windows the shell's own (C:\ProgramData).
QString GetSpecialFolder(int folder);

// Adds one row to the error log. A failure is shown as its own message and not
// passed on; the caller goes on. Returns whether the row was written.
bool SaveQORErrors(Database& conn, const QString& description, int errorNumber, int userId,
                   bool isUser);

// Starts playing soundFolder + name + ".mp3" on player and returns at once. When that
// fails, logs "Sounddatei fehlt: " + name through errorLog and plays the fallback
// "Standard.mp3"; name then holds the fallback's full path. Without a player nothing
// plays. soundFolder ends with "/" (the session's SoundPfad).
//
// With supply, a sound that the sound folder lacks is played from the file the supply
// holds for it (fetched from the database); one of those that does not play leaves
// the supply and is logged and replaced like a missing file.
void PlayMP3(Mp3Player* player, const QString& soundFolder, Database& errorLog, QString& name,
             SoundSupply* supply = nullptr);
