#pragma once

#include <QString>

// The folders the programs keep their files in, as each system names them; paths
// use the system's own separators and have none at their end.

// The computer's common application data: the first of $XDG_DATA_DIRS, else
// /usr/local/share; on Windows the shell's CSIDL_COMMON_APPDATA (C:\ProgramData).
QString commonAppDataFolder();

// This account's data: $XDG_DATA_HOME, else ~/.local/share; on Windows the local
// application data of the user's profile (%LOCALAPPDATA%), which roams nowhere.
QString userDataHome();

// The settings every account of the computer shares, which only administrators
// change: /etc/lingotak; on Windows the program's own folder, beside config.xml.
QString systemSettingsFolder();

// This account's cache: $XDG_CACHE_HOME, else ~/.cache; on Windows the same local
// application data.
QString userCacheHome();
