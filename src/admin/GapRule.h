#pragma once

#include <QList>
#include <QString>

// Gap patterns of English words for the trainer's stage 2: the word with "#" in place
// of each hidden letter. The rule is described in GAP_RULE beside this file.

// The pattern the tool makes for a word without one. It has as many characters as
// the word, so each "#" shows as one gap in the trainer.
QString makeGapPattern(const QString& word);

// Why a given pattern does not fit its word (German, without line), or an empty text
// when it fits: it must hold a "#", be at most four characters shorter than the
// word and no longer, and show the word's own letters where it has no "#".
QString gapPatternProblem(const QString& pattern, const QString& word);

// Positions (0-based) of letters that English writes but does not speak and German
// speakers therefore leave out: k in "kn", w in "wr", b in "mb"/"bt", "gh", l in
// "walk", t in "listen", n in "autumn", a final e after a consonant, and a few more.
QList<int> silentLetterPositions(const QString& word);
