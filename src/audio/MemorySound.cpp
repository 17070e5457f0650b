/*
 * Puts a sound's bytes into a memory file and turns a failure into a SoundError, so a constructed
 * object has a file and path() needs no null check.
 */
#include "audio/MemorySound.h"

#include "audio/Mp3Player.h"
#include "platform/MemoryFile.h"

MemorySound::MemorySound(const QString& name, const QByteArray& mp3)
{
    QString reason;
    m_file = MemoryFile::make(name, mp3, reason);
    if (!m_file)
        throw SoundError(QStringLiteral("Klang %1 kann nicht im Speicher abgelegt werden: %2")
                             .arg(name, reason));
}

// Defined here because unique_ptr can delete a MemoryFile only where that type is complete.
MemorySound::~MemorySound() = default;

QString MemorySound::path() const
{
    return m_file->path();
}
