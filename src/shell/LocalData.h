#pragma once

#include <QByteArray>
#include <QString>

// The contents of /etc/machine-id (or D-Bus's copy), the computer's MachineGuid on
// Windows; empty when there is none.
QByteArray machineId();

// The computer's name for file names: its host name reduced to safe characters,
// followed by the start of its machine id, which tells apart computers that share a
// host name (clones of one image).
QString computerTag(const QString& hostName, const QByteArray& machineId);
// This computer's.
QString computerTag();

// No other user can change where the folder's path leads: every component up from
// the root is a real folder (no link), owned by root or the user, and not open to
// others' writes unless sticky. problem (German) says what is wrong.
bool pathIsSafe(const QString& folder, QString& problem);
// The same, and the folder itself is the user's own and private.
bool pathIsPrivate(const QString& folder, QString& problem);

// The folder of this account's local data on this computer:
// <dataHome>/lingotak/<computer>, made 0700 (whatever the umask) with every missing
// folder on the way. Home folders may be shared by several computers, so each keeps
// its own files, and the single-instance marker keeps them to one run. dataHome
// empty: $XDG_DATA_HOME, or ~/.local/share. Returns an empty string and sets problem
// when the folder cannot be made or its path is not private to the user.
QString localDataFolder(const QString& dataHome, QString& problem,
                        const QString& computer = computerTag());

// A private folder for the local data when localDataFolder fails: "daten" in the
// marker's folder (markerFolder, or the one SingleInstanceMarker::lockFolder finds),
// which the system empties when it starts again. Windows has no such folder: empty,
// with the reason in problem.
QString fallbackDataFolder(const QString& markerFolder, QString& problem);
