/*
 * Stores the data in a new file under the temporary folder and keeps its path, which also marks
 * ownership: the destructor removes the file it names.
 */
#include "platform/MemoryFile.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>

// A file of the user's own in the temporary folder, removed when the object ends.
std::unique_ptr<MemoryFile> MemoryFile::make(const QString& name, const QByteArray& data,
                                             QString& reason)
{
    QString safe = name;
    // Keeps the name a single path component: "a/b:c" becomes "a_b_c".
    for (QChar& c : safe)
        if (!c.isLetterOrNumber() && c != u'_' && c != u'-')
            c = u'_';
    const NewFile file = writeNewPrivateFile(QDir::tempPath() + QStringLiteral("/lingotak-") +
                                                 safe + QStringLiteral("-XXXXXX.mp3"),
                                             data);
    if (!file.written) {
        reason = file.reason;
        // A file that was made but not fully written gets no object to remove it later, so it goes
        // here.
        if (file.made)
            QFile::remove(file.path);
        return nullptr;
    }
    std::unique_ptr<MemoryFile> memory(new MemoryFile);
    memory->m_path = QDir::toNativeSeparators(file.path);
    return memory;
}

MemoryFile::~MemoryFile()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}
