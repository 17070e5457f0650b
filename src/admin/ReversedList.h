#pragma once

#include <QString>

// Spots a word list whose German and English columns are swapped: German words in
// the English column would be spoken by the English voice and asked as English.

// Why the text of an English cell looks German ("Umlaut", "ß", "deutsches Wort",
// "deutsche Endung -ung"...), or an empty text when nothing does. English words
// that look alike (kitchen, young, bus) are not taken for German.
QString germanTrait(const QString& english);
