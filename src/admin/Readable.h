#pragma once

#include <QString>

// Texts that people read aloud, copy from paper and type: none of the characters
// that look alike (0/O, 1/I/L and, in passwords, i, l, o).

// Characters of exercise codes: upper-case letters and digits without 0, O, 1, I, L.
QString codeAlphabet();

// A fresh exercise code of five such characters.
QString randomExerciseCode();

// A provisional password such as "k7mx-p3tz": eight characters from lower-case letters
// and digits without i, l, o, 0, 1, in two groups.
QString randomPassword();
