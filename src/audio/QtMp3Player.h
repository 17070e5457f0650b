#pragma once

#include "audio/Mp3Player.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QObject>

class QTimer;

// Mp3Player on QtMultimedia (QMediaPlayer with a QAudioOutput).
//
// Each open() loads the file into a media player of its own and waits until the
// backend knows whether it can decode it, so a missing, empty or undecodable file
// fails there; close() discards that player. A player that reports an error is
// stopped, and so is one whose position stands still for too long: playing() then
// turns false, so no wait on it can hang.
//
// Qt 6.4's GStreamer backend has three quirks this class works around: a reused
// player now and then ends a new sound at once, a sound that has played once ends
// at once when started again, and a fresh player occasionally reports the end of
// a sound it has not played (seen with the fallback sink when there is no sound
// device). Such an early end is retried on a fresh player, a few times at most.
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

    // How long open() waits for the backend to decide whether it can play the file.
    static constexpr int LoadTimeoutMs = 5000;
    // How long a playing sound may stand still before it counts as failed.
    static constexpr int StallLimitMs = 4000;
    // How often a sound that ended far too early is started again.
    static constexpr int MaxEarlyEndRetries = 3;

private:
    void load();
    void start();
    void fail();
    void checkProgress();
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void restart();

    QMediaPlayer* m_player = nullptr; // the open file's player; none while closed
    QTimer* m_watchdog = nullptr;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_sincePlay;
    qint64 m_lastPosition = -1;
    QString m_fileName;
    bool m_failed = false;
    bool m_played = false;         // play() has run since the file was loaded
    bool m_restartPending = false; // an early end is being retried
    int m_retries = 0;
};
