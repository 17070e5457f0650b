#pragma once

#include "errors/LtError.h"

#include <QString>

// A sound file could not be opened or decoded.
class SoundError : public LtError
{
public:
    using LtError::LtError;
    QString className() const override { return QStringLiteral("SoundError"); }
};

// The player was closed while the file was still loading: whoever wanted the sound
// has gone (the trainer closed), so nothing is missing and nothing is to be played.
class SoundClosed : public SoundError
{
public:
    using SoundError::SoundError;
    QString className() const override { return QStringLiteral("SoundClosed"); }
};

// The operations the program needs from a media player: one sound at a time,
// opened by file name, started and polled for its end.
class Mp3Player
{
public:
    virtual ~Mp3Player() = default;

    // Mode: true while a sound plays.
    virtual bool playing() const = 0;
    virtual void stop() = 0;
    // Asks the device to eject its medium; nothing to do for a file player.
    virtual void eject() {}
    // Releases the open file; never fails.
    virtual void close() = 0;
    virtual void setFileName(const QString& fileName) = 0;
    virtual QString fileName() const = 0;
    // Throws SoundError when the file is missing or cannot be decoded.
    virtual void open() = 0;
    // Starts from the beginning and returns at once.
    virtual void play() = 0;
};
