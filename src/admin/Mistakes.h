#pragma once

#include <QList>
#include <QString>

// What kind of misspelling a wrong form is, seen from a German speaker's habits.
enum class MistakeType
{
    Capitalisation,   // only upper and lower case differ
    DoubledConsonant, // a doubled consonant written single or a single one doubled
    ThSound,          // "th" written d, s, f, t or z
    VW,               // v and w swapped
    IeEi,             // ie and ei swapped
    SilentLetter,     // a silent letter missing
    GermanSpelling,   // k for c, sch for sh, z for s, kw for qu, ie for ee, u for oo, umlauts, ß
    AuForOu,          // au written for ou, as German spells the sound (hause, maus)
    SuffixE,          // the e of the stem dropped before a suffix (sincerly, completly)
    OesOs,            // -oes and -os plurals mixed up (tomatos, pianoes)
    Transposition,    // two neighbouring letters swapped
    Other,
};

// German name of the type, as the reports show it.
QString mistakeTypeName(MistakeType type);

// The type of one wrong form of a word. The first type that explains the whole
// difference wins, in the order of the enum; case is ignored for every type but the first.
MistakeType classifyMistake(const QString& written, const QString& word);

// One step of the letter-by-letter comparison of a wrong form with its word.
struct AlignStep
{
    enum Kind
    {
        Same,
        Replaced,
        Missing,
        Inserted,
        Swapped
    };
    Kind kind = Same;
    QString expected; // the word's letters (empty for Inserted)
    QString written;  // the pupil's letters (empty for Missing)
};

// The cheapest alignment of the wrong form with the word: equal letters, replaced,
// missing and inserted letters, and two neighbouring letters swapped.
QList<AlignStep> alignSpelling(const QString& written, const QString& word);

// The alignment as text: equal letters as they are, "[o→a]" replaced, "(-p)" missing,
// "(+e)" inserted, "<ie↔ei>" swapped.
QString alignmentText(const QList<AlignStep>& steps);
