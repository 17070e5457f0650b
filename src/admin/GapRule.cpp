/*
 * Makes and checks gap patterns, in which "#" stands for hidden letters of an English word.
 * makeGapPattern() collects the stretches that are easily misspelt, in order of priority, and
 * hides them until a budget of about half the letters is used up; simpler rules step in when none
 * was found. gapPatternProblem() goes the other way: it turns a given pattern into a regular
 * expression and tests it against the word. Both work on their arguments alone and keep no state
 * but the compiled expressions.
 */
#include "admin/GapRule.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// A stretch of the word in QString positions, which index the word and its pattern alike, since
// both have the same length.
struct Span
{
    int start;
    int length;
};

// Silent letters: the pattern matches the silent letter(s) themselves.
const QList<QRegularExpression>& silentPatterns()
{
    // Compiled at the first call and kept for the later ones, so callers may hold the reference.
    static const QList<QRegularExpression> patterns = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        QList<QRegularExpression> list;
        // The neighbours stand in lookarounds, so they are tested but not hidden. The last entry
        // wants two letters and a consonant before the e: "make" matches, "use" is too short. The
        // \b anchors let the rules work on each word of a phrase.
        for (const char* p : {
                 "\\bk(?=n)",                     // know, knife
                 "\\bw(?=r)",                     // write, wrong
                 "\\bp(?=s)",                     // psychology
                 "\\bg(?=n)",                     // gnome
                 "(?<=\\bw)h",                    // what, where
                 "(?<=\\br)h",                    // rhyme
                 "\\bh(?=(our|onest|onour))",     // hour, honest
                 "(?<=m)b(?![aeiouy])",           // lamb, climb
                 "b(?=t)",                        // doubt, debt
                 "(?<=[aeiou])gh",                // night, daughter, through
                 "g(?=n\\b)",                     // sign, foreign
                 "(?<=m)n\\b",                    // autumn, column
                 "(?<=s)t(?=(le|en)\\b)",         // castle, listen
                 "(?<=f)t(?=en\\b)",              // often
                 "(?<=[ao])l(?=[kmf])",           // walk, calm, half
                 "(?<=ou)l(?=d)",                 // could, would
                 "(?<=s)c(?=[ei])",               // science, scissors
                 "(?<=\\bwe)d(?=nesday)",         // Wednesday
                 "(?<=\\bwedn)e(?=sday)",         // Wednesday
                 "(?<=\\bi)s(?=l)",               // island, isle
                 "(?<=\\bai)s(?=le)",             // aisle
                 "(?<=[a-z]{2}[^aeiouy\\W])e\\b", // house, make: a final e after a consonant
             })
            list.append(QRegularExpression(QString::fromLatin1(p), ci));
        return list;
    }();
    return patterns;
}

QList<Span> matches(const QString& word, const QRegularExpression& re)
{
    // Matches are taken left to right without overlap: in "beautiful" the pair "ea" is found, but
    // "au", which shares its a, is not.
    QList<Span> spans;
    auto it = re.globalMatch(word);
    while (it.hasNext()) {
        const auto m = it.next();
        spans.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    return spans;
}

int letterCount(const QString& word)
{
    return int(std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }));
}

} // namespace

QList<int> silentLetterPositions(const QString& word)
{
    // Matches are broken up into single positions, so "gh" gives two; a position that two patterns
    // hit is listed once.
    QList<int> positions;
    for (const QRegularExpression& re : silentPatterns())
        for (const Span& s : matches(word, re))
            for (int i = s.start; i < s.start + s.length; ++i)
                if (!positions.contains(i))
                    positions.append(i);
    // The positions arrive in the order of the pattern table; sorting puts them left to right,
    // which decides who comes first when the budget is short.
    std::sort(positions.begin(), positions.end());
    return positions;
}

QString makeGapPattern(const QString& word)
{
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression doubled(QStringLiteral("([bcdfgklmnprstz])\\1"), ci);
    static const QRegularExpression th(QStringLiteral("th"), ci);
    static const QRegularExpression vw(QStringLiteral("[vw]"), ci);
    static const QRegularExpression vowelPair(
        QStringLiteral("ai|au|ay|ea|ee|ei|eo|eu|ey|ie|oa|oe|oi|oo|ou|oy|ue|ui"), ci);

    // Candidates in the order of the rule: each group left to right.
    QList<Span> candidates = matches(word, doubled);
    for (int pos : silentLetterPositions(word))
        candidates.append({pos, 1});
    candidates += matches(word, th);
    candidates += matches(word, vowelPair);
    candidates += matches(word, vw);

    const int letters = letterCount(word);
    // At most half the letters, rounded up, and at least one letter left to see: 8 letters give 4,
    // 5 give 3, 2 give 1. For a single letter the inner minimum is 0, and max() raises it to 1.
    const int budget = std::max(1, std::min((letters + 1) / 2, letters - 1));
    QString pattern = word;
    int hidden = 0;
    // "daughter" has a budget of 4: the silent g and h go first, then the pair "au" just fits,
    // which gives "d####ter".
    for (const Span& s : candidates) {
        // Goes on instead of stopping, because a shorter candidate further down may still fit.
        if (hidden + s.length > budget)
            continue;
        // A stretch is hidden whole or not at all. In "write" the w is already hidden as a silent
        // letter, so the later v/w rule skips it and the result is "#rit#".
        bool free = true;
        for (int i = s.start; i < s.start + s.length; ++i)
            free = free && pattern.at(i) != u'#' && word.at(i).isLetter();
        if (!free)
            continue;
        for (int i = s.start; i < s.start + s.length; ++i)
            pattern[i] = u'#';
        hidden += s.length;
    }
    // Steps through character positions and ignores the budget: "dog" becomes "d#g".
    if (hidden == 0) {
        // No known trap: every second letter.
        for (int i = 1; i < word.size(); i += 2)
            if (word.at(i).isLetter()) {
                pattern[i] = u'#';
                ++hidden;
            }
    }
    // Also reached when the odd positions hold no letter, as in "a b", which becomes "a #". A word
    // without letters comes back unchanged.
    if (hidden == 0) {
        // A word of one letter: hide its last letter.
        for (int i = int(word.size()) - 1; i >= 0; --i)
            if (word.at(i).isLetter()) {
                pattern[i] = u'#';
                break;
            }
    }
    return pattern;
}

QString gapPatternProblem(const QString& pattern, const QString& word)
{
    const QString p = pattern.trimmed();
    const QString w = word.trimmed();
    if (!p.contains(u'#'))
        return QStringLiteral("es enthält kein „#“ für eine Lücke");
    if (p.size() > w.size())
        return QStringLiteral("es ist länger als das Wort");
    // A "#" may stand for several letters, so a shorter pattern is allowed: "h#se" fits "house",
    // with "ou" in the one gap.
    if (w.size() - p.size() > 4)
        return QStringLiteral("es ist %1 Zeichen kürzer als das Wort (höchstens 4), "
                              "der Trainer zeigte dann das ganze Wort")
            .arg(w.size() - p.size());
    // Each "#" becomes "one or more characters" and other characters are escaped to stand for
    // themselves. The anchors make the pattern cover the whole word, and case counts, as no option
    // is set.
    QString re = QStringLiteral("^");
    for (const QChar c : p)
        re += c == u'#' ? QStringLiteral("(.+)") : QRegularExpression::escape(QString(c));
    re += u'$';
    if (!QRegularExpression(re).match(w).hasMatch())
        return QStringLiteral(
            "die Buchstaben außerhalb der Lücken stimmen nicht mit dem Wort überein");
    return {};
}
