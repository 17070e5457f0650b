#pragma once

#include <QString>

// Text rules shared by the program and the administration tool; plain Qt Core.

// Removes leading and trailing characters with codes up to U+0020 (blanks and
// control characters), the trimming the program applies to entries.
QString trimControls(const QString& text);

// True when text is not empty and each of its code units is at most U+00FF and one
// of allowed.
bool ContainsOnly(const QString& text, const QString& allowed);

// True when text holds a C0 or C1 control character (below U+0020, U+007F..U+009F).
bool hasControl(const QString& text);
