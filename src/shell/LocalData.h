#pragma once

#include <QString>

// The folder of this account's local data on this computer: <dataHome>/lingotak/<host>,
// made 0700 when missing. Home folders may be shared by several computers, so each
// computer keeps its own files, and the single-instance marker keeps them to one run.
// dataHome empty: $XDG_DATA_HOME, or ~/.local/share. Returns an empty string and sets
// problem when the folder cannot be made or is not private to the user.
QString localDataFolder(const QString& dataHome, QString& problem);

// The computer's name reduced to characters that are safe in a file name.
QString computerTag();
