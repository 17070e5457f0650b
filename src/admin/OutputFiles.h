#pragma once

#include <QByteArray>
#include <QString>

// Files the tool writes for the teacher: login sheets (private: they hold passwords)
// and reports. Each is written whole or not at all.
enum class Readers
{
    OwnerOnly,
    Anyone
};

void writeOutputFile(const QString& path, const QByteArray& data, Readers readers);

// A report for the teacher (it holds pupils' names and mistakes): written readable by
// the owner only, under path with ".extension" added when the name has no extension
// of its own. Returns the name really written.
QString writeReportFile(const QString& path, const QByteArray& data, const QString& extension);

// path with ".extension" added when its file name has no extension.
QString withExtension(const QString& path, const QString& extension);

// A file name part from a class or user name: letters, digits, "-" and "_" only.
QString fileNamePart(const QString& text);

// base + ".html"/".csv" or, when one of them exists, base + "-2", "-3"...: an earlier
// sheet holds passwords that exist nowhere else and is never overwritten.
QString freeFileBase(const QString& base);
