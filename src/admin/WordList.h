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
    QString gapPattern; // made by the gap rule when the list has none
};

// The trainer drills at most this many words of an exercise.
constexpr int MaxWordsPerExercise = 10;
// The trainer's answer field takes at most 20 characters.
constexpr int MaxEnglishLength = 20;

// Checks every record of a word list and turns it into words. Columns, in this order
// or named in a header line: Deutsch, Englisch, Davor Deutsch, Davor Englisch, Danach
// Deutsch, Danach Englisch, Lücke. Throws InputRejected with every problem found,
// one message per problem naming its line.
QList<NewWord> parseWordList(const QList<CsvRecord>& records);
