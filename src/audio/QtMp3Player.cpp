#include "audio/QtMp3Player.h"

#include "core/HeldActions.h"
#include "core/Wait.h"

#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

QtMp3Player::QtMp3Player(QObject* parent) : QObject(parent)
{
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(250);
    connect(m_watchdog, &QTimer::timeout, this, &QtMp3Player::checkProgress);
}

QtMp3Player::~QtMp3Player()
{
    close();
}

bool QtMp3Player::playing() const
{
    if (m_restartPending)
        return true;
    return m_player && !m_failed && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void QtMp3Player::stop()
{
    m_restartPending = false;
    m_watchdog->stop();
    if (m_player)
        m_player->stop();
}

void QtMp3Player::close()
{
    m_restartPending = false;
    m_watchdog->stop();
    m_failed = false;
    m_played = false;
    if (!m_player)
        return;
    QMediaPlayer* player = m_player;
    m_player = nullptr;
    player->disconnect(this);
    player->stop();
    delete player;
}

void QtMp3Player::setFileName(const QString& fileName)
{
    m_fileName = fileName;
}

void QtMp3Player::open()
{
    m_retries = 0;
    load();
}

void QtMp3Player::load()
{
    close();
    const QFileInfo info(m_fileName);
    if (!info.isFile() || !info.isReadable())
        throw SoundError(QStringLiteral("Datei nicht gefunden: ") + m_fileName);
    if (info.size() == 0)
        throw SoundError(QStringLiteral("Datei ist leer: ") + m_fileName);

    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(new QAudioOutput(m_player));
    // Without a usable source the backend may report "playing" for ever; an error
    // therefore ends the sound.
    connect(m_player, &QMediaPlayer::errorOccurred, this, &QtMp3Player::fail);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMp3Player::mediaStatusChanged);
    m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));

    // Loading runs in the background: wait until the backend has decided whether it
    // can decode the file, so an undecodable file fails here like a missing one.
    // Typing goes on meanwhile; clicks wait, so no other sound can start inside.
    const QPointer<QMediaPlayer> player = m_player;
    auto current = [&] { return player && player == m_player; };
    auto loaded = [&] {
        const auto status = player->mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
    };
    {
        HeldActions held;
        waitUntil(QDeadlineTimer(LoadTimeoutMs), WaitPolicy::PaintingAndInput, [&] {
            return !current() || m_failed || loaded() ||
                   player->mediaStatus() == QMediaPlayer::InvalidMedia;
        });
    }
    if (!current())
        throw SoundClosed(QStringLiteral("Datei wurde beim Öffnen geschlossen: ") + m_fileName);
    if (m_failed || !loaded()) {
        const QString reason = m_player->errorString();
        close();
        throw SoundError(QStringLiteral("Datei nicht abspielbar: ") + m_fileName,
                         reason.isEmpty() ? QString() : reason + QStringLiteral(": ") + m_fileName);
    }
}

void QtMp3Player::play()
{
    // A sound that was stopped or has ended starts again from a fresh load.
    if (m_played) {
        m_retries = 0;
        load();
    }
    start();
}

void QtMp3Player::start()
{
    if (!m_player || m_failed)
        return;
    m_played = true;
    m_player->play();
    m_sincePlay.start();
    m_lastPosition = -1;
    m_sinceProgress.start();
    m_watchdog->start();
}

void QtMp3Player::fail()
{
    m_failed = true;
    m_restartPending = false;
    m_watchdog->stop();
    if (m_player)
        m_player->stop();
}

void QtMp3Player::checkProgress()
{
    if (!m_player || m_failed || m_player->playbackState() != QMediaPlayer::PlayingState) {
        m_watchdog->stop();
        return;
    }
    const qint64 position = m_player->position();
    if (position != m_lastPosition) {
        m_lastPosition = position;
        m_sinceProgress.restart();
    } else if (m_sinceProgress.elapsed() > StallLimitMs) {
        fail();
    }
}

void QtMp3Player::mediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status != QMediaPlayer::EndOfMedia || !m_player || !m_played)
        return;
    // A sound that ends at position 0, or before half of its length has passed, was
    // lost by the backend (the length may still be unknown at that point).
    const qint64 duration = m_player->duration();
    const bool early =
        m_player->position() <= 0 || (duration > 0 && m_sincePlay.elapsed() < duration / 2);
    if (early && m_retries < MaxEarlyEndRetries) {
        ++m_retries;
        // The player must not be replaced inside its own signal; the sound counts as
        // playing until the retry has run.
        m_restartPending = true;
        QMetaObject::invokeMethod(this, &QtMp3Player::restart, Qt::QueuedConnection);
    }
}

void QtMp3Player::restart()
{
    if (!m_restartPending)
        return; // stopped or closed meanwhile
    m_restartPending = false;
    try {
        load();
        start();
    } catch (const SoundError&) {
        // The file went away: silence, the wait ends.
    }
}
