#pragma once

#include "admin/Csv.h"

#include <QList>
#include <QString>

// One word of a new exercise, as the trainer will load it.
struct NewWord
{
    int line = 0;
    QString german;
    QString english;
    QString beforeGerman;
    QString beforeEnglish;
    QString nextGerman;
    QString nextEnglish;
    QString gapPattern;    // made by the gap rule when the list has none
    bool gapGiven = false; // the list gave the pattern
};

// The trainer drills at most this many words of an exercise.
constexpr int MaxWordsPerExercise = 10;
// The trainer's answer field takes at most 20 characters.
constexpr int MaxEnglishLength = 20;

// Checks every record of a word list and turns it into words. The first record is the
// header line; it names the columns in any order (Deutsch, Englisch, Davor Deutsch,
// Davor Englisch, Danach Deutsch, Danach Englisch, Lücke, or their usual other names
// such as Vokabel, Übersetzung, Wort, Lückentext, English, German). A list whose
// English column holds German words is refused as swapped. Throws InputRejected
// with every problem found, one message per problem naming its line and the fix.
QList<NewWord> parseWordList(const QList<CsvRecord>& records);

// The names of the columns a word list may have, in a fixed order: Deutsch, Englisch,
// Davor Deutsch, Davor Englisch, Danach Deutsch, Danach Englisch, Lücke.
QStringList wordListColumnLabels();

// Which column (an index into wordListColumnLabels()) each field of a header line
// names, -1 for a field that names none; empty when the line is no header of a word
// list (it does not name both Deutsch and Englisch).
QList<int> wordListHeaderColumns(const CsvRecord& head);

// The columns a word list may have, for messages and help texts.
QString wordListColumns();
