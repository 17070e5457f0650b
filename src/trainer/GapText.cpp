#include "trainer/GapText.h"

#include "core/Text.h"

GapText gapText(const QString& pattern, const QString& word)
{
    if (!pattern.contains(u'#'))
        return {word.left(1) + u'_' + word.mid(2), true};

    QString p = trimControls(pattern);
    const qsizetype w = trimControls(word).size();
    // A pattern longer than its word loses its surplus "#" from the front, so that
    // every remaining "#" stands for one letter.
    while (p.size() > w) {
        const qsizetype hash = p.indexOf(u'#');
        if (hash < 0)
            break;
        p.remove(hash, 1);
    }
    const qsizetype shorter = w - p.size();
    if (shorter >= 5)
        return {word, false};
    const int gap = shorter > 0 ? int(shorter) + 1 : 1;
    return {p.replace(QStringLiteral("#"), QString(gap, u'_')), false};
}

QString gapPatternMissingMessage(const QString& word)
{
    return QStringLiteral("Lettro, Lupenstellung Lettro von : ") + word + QStringLiteral(" fehlt");
}
