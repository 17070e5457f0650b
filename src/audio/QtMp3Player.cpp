#include "audio/QtMp3Player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>

QtMp3Player::QtMp3Player(QObject* parent) : QObject(parent)
{
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    // A player in error is stopped, so no wait on it can hang.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
        m_failed = true;
        m_player->stop();
    });
}

QtMp3Player::~QtMp3Player() = default;

bool QtMp3Player::playing() const
{
    return !m_failed && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void QtMp3Player::stop()
{
    m_player->stop();
}

void QtMp3Player::close()
{
    m_player->stop();
    m_player->setSource(QUrl());
    m_failed = false;
}

void QtMp3Player::setFileName(const QString& fileName)
{
    m_fileName = fileName;
}

void QtMp3Player::open()
{
    const QFileInfo info(m_fileName);
    if (!info.isFile() || !info.isReadable())
        throw SoundError(QStringLiteral("Datei nicht gefunden: ") + m_fileName);
    m_failed = false;
    m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    // Loading is asynchronous: wait (briefly) until the backend has decided whether
    // it can decode the file, so an undecodable file fails here like a missing one.
    QDeadlineTimer deadline(3000);
    while (!m_failed && !deadline.hasExpired()) {
        const auto status = m_player->mediaStatus();
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
            break;
        if (status == QMediaPlayer::InvalidMedia)
            m_failed = true;
        else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
    }
    if (m_failed || m_player->mediaStatus() == QMediaPlayer::InvalidMedia ||
        m_player->mediaStatus() == QMediaPlayer::NoMedia ||
        m_player->mediaStatus() == QMediaPlayer::LoadingMedia) {
        m_player->setSource(QUrl());
        m_failed = false;
        throw SoundError(QStringLiteral("Datei nicht abspielbar: ") + m_fileName);
    }
}

void QtMp3Player::play()
{
    m_player->setPosition(0);
    m_player->play();
}
