#pragma once

#include "audio/Mp3Player.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

// A player whose every sound ends at once; notes the names of the sounds opened.
class NotingPlayer : public Mp3Player
{
public:
    bool playing() const override { return false; }
    void stop() override {}
    void close() override {}
    void setFileName(const QString& fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    void open() override
    {
        opened << QFileInfo(m_fileName).completeBaseName();
        files << m_fileName;
        if (checkFiles && !decodable(m_fileName))
            throw SoundError(QStringLiteral("Datei nicht abspielbar: ") + m_fileName);
    }
    void play() override {}

    QStringList opened;
    QStringList files; // full paths, in the same order
    // Refuse, as a real player does, a file that is missing or does not begin like
    // an MP3 file (an ID3 tag or a frame header).
    bool checkFiles = false;

private:
    static bool decodable(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray head = file.read(3);
        return head == "ID3" ||
               (head.size() >= 2 && uchar(head[0]) == 0xFF && (uchar(head[1]) & 0xE0) == 0xE0);
    }

    QString m_fileName;
};
