#pragma once

#include <QString>

// Removes leading and trailing characters with codes up to U+0020 (blanks and
// control characters), the trimming the program applies to entries.
QString trimControls(const QString& text);
