#pragma once

#include <QString>

// What the English word line shows in stage 2: the word with its hidden stretches
// as underscores, built from the gap pattern ("#" marks a hidden stretch).
struct GapText
{
    QString text;
    // The pattern holds no "#": the pupil is told, and the second letter is hidden.
    bool patternMissing = false;
};

// pattern is LupeWord, word is WordEnglish, both as loaded.
GapText gapText(const QString& pattern, const QString& word);

// The message shown when a word without a usable gap pattern comes up in stage 2.
QString gapPatternMissingMessage(const QString& word);
