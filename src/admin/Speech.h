#pragma once

#include <QByteArray>
#include <QString>

// English speech as MP3, spoken by libespeak-ng and encoded by libmp3lame in this
// process. eSpeak keeps one global engine, so calls must come from one thread.

// The MP3 data of the text spoken with the English voice. Throws LtError when the
// engine cannot start or the text gives no sound.
QByteArray spokenMp3(const QString& text);

// The sentence spoken for a word: the English fragments around it, a fragment after
// it that starts with a punctuation mark joined without a blank; the word alone when
// there are none.
QString sentenceFor(const QString& before, const QString& word, const QString& next);
