#pragma once

#include "audio/Mp3Player.h"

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
    void open() override { opened << QFileInfo(m_fileName).completeBaseName(); }
    void play() override {}

    QStringList opened;

private:
    QString m_fileName;
};
