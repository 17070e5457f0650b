/*
 * Examines text one UTF-16 code unit at a time, for trimming and for two yes-or-no checks.
 */
#include "core/Text.h"

QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    // For blanks alone begin reaches end, so the result is empty.
    return text.mid(begin, end - begin);
}

bool ContainsOnly(const QString& text, const QString& allowed)
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        // A character above U+00FF fails even when allowed contains it.
        if (c.unicode() > 0xFF || !allowed.contains(c))
            return false;
    }
    return true;
}

bool hasControl(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            return true;
    return false;
}
