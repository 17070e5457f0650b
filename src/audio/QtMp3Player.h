#pragma once

#include "audio/Mp3Player.h"

#include <QObject>

class QAudioOutput;
class QMediaPlayer;

// Mp3Player on QtMultimedia.
class QtMp3Player : public QObject, public Mp3Player
{
    Q_OBJECT
public:
    explicit QtMp3Player(QObject* parent = nullptr);
    ~QtMp3Player() override;

    bool playing() const override;
    void stop() override;
    void close() override;
    void setFileName(const QString& fileName) override;
    QString fileName() const override { return m_fileName; }
    void open() override;
    void play() override;

private:
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QString m_fileName;
    bool m_failed = false;
};
