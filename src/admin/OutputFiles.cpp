/*
 * Builds file names for the teacher's sheets and reports and writes the files. writeReportFile
 * completes the name with withExtension and passes the data to writeOutputFile, which turns a
 * failed step into an LtError. fileNamePart and freeFileBase only work out names, so they have to
 * run before the write.
 */
#include "admin/OutputFiles.h"

#include "errors/LtError.h"

#include <QFileInfo>
#include <QSaveFile>

void writeOutputFile(const QString& path, const QByteArray& data, Readers readers)
{
    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    const bool restricted = readers == Readers::Anyone ||
                            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The order matters: the rights are narrowed before the first byte is written, and commit,
    // which moves the temporary file to path, runs only when all earlier steps succeeded.
    // Otherwise QSaveFile drops the temporary file and an earlier file at path stays.
    if (!opened || !restricted || file.write(data) != data.size() || !file.commit())
        throw LtError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                          .arg(path, file.errorString()));
}

QString withExtension(const QString& path, const QString& extension)
{
    return QFileInfo(path).suffix().isEmpty() ? path + u'.' + extension : path;
}

QString writeReportFile(const QString& path, const QByteArray& data, const QString& extension)
{
    const QString name = withExtension(path, extension);
    writeOutputFile(name, data, Readers::OwnerOnly);
    return name;
}

QString fileNamePart(const QString& text)
{
    QString part;
    for (const QChar c : text)
        part += c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : u'_';
    return part.isEmpty() ? QStringLiteral("Klasse") : part;
}

QString freeFileBase(const QString& base)
{
    QString candidate = base;
    // One existing file of the pair is enough to skip a number: with "7b.csv" and "7b-2.html"
    // present, base "7b" gives "7b-3".
    for (int n = 2; QFileInfo::exists(candidate + QStringLiteral(".html")) ||
                    QFileInfo::exists(candidate + QStringLiteral(".csv"));
         ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}
