#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// Where a path leads on its volume: tells whether a path still names the file that
// was opened through it earlier, or one put in its place.
struct FileIdentity
{
    quint64 volume = 0;
    quint64 index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at path itself (a link there is not followed); nothing
// when there is no such file.
std::optional<FileIdentity> fileIdentity(const QString& path);

// Makes path a file of this account that no other account may read (mode 0600 here,
// the folder's own rights of the user's profile on Windows), or opens it when it is
// there and exclusive is false. A link at that place is refused, never followed.
// Returns the file's identity, or nothing with "path: reason" in problem.
std::optional<FileIdentity> makePrivateFile(const QString& path, bool exclusive, QString& problem);

// A new private file named after a pattern, whose "XXXXXX" became a unique part.
struct NewFile
{
    QString path;
    bool made = false;    // the file exists (and must be removed when not wanted)
    bool written = false; // and holds all the data
    QString reason;       // the system's reason when made or written is false
};
NewFile writeNewPrivateFile(const QString& pattern, const QByteArray& data);

// A folder itself, not a link (or on Windows a junction) that leads to one.
bool isRealFolder(const QString& path);

// Gives the file from the name to, replacing a file there. On failure the system's
// reason is kept for systemProblem().
bool replaceFile(const QString& from, const QString& to);

// Marks the file as used now: its modification time becomes the present.
void touchFile(const QString& path);

// The path as SQLite takes file names: in the file system's encoding here, in UTF-8
// on Windows (not the ANSI code page, which lacks most of the world's letters).
QByteArray sqliteFileName(const QString& path);

// The system's reason for the last failed call of this thread.
QString systemReason();
// "path: " and that reason.
QString systemProblem(const QString& path);
