/*
 * Names the kind of a spelling mistake and shows where the written word departs from the right
 * one. classifyMistake() trims and lower-cases both texts, then tries one rule after another and
 * returns the first that fits, so the order of the rules is part of the result. The helpers above
 * it expect that lower-case form. alignSpelling() works separately on the texts as given, case
 * included, and alignmentText() turns its steps into plain text. The functions keep no state
 * between calls apart from constant regular expressions.
 */
#include "admin/Mistakes.h"

#include "admin/GapRule.h"

#include <QRegularExpression>
#include <vector>

namespace {

// Shrinks each run of the same consonant to one letter, so "adress" and "address" both become
// "adres" and compare equal. Vowels are left alone, and so are capitals, which the class does not
// cover.
QString collapseDoubledConsonants(const QString& s)
{
    static const QRegularExpression doubled(QStringLiteral("([b-df-hj-np-tv-z])\\1+"));
    QString out = s;
    return out.replace(doubled, QStringLiteral("\\1"));
}

// True when the whole of written matches word with the given letters of word
// replaced by the given alternatives (regular expression alternations).
bool matchesVariants(const QString& written, const QString& word,
                     const QList<std::pair<QString, QString>>& alternatives)
{
    QString re = QStringLiteral("^");
    bool any = false;
    // Builds a pattern from the word, left to right. With "th" as the pair, "think" becomes
    // ^(?:th|d|s|f|t|z)ink$ and matches "sink". The first pair that fits at a position wins, so
    // longer letter groups must precede their own beginnings, such as "ck" before "c".
    for (qsizetype i = 0; i < word.size();) {
        bool replaced = false;
        for (const auto& [from, to] : alternatives) {
            if (word.mid(i, from.size()) == from) {
                re += QStringLiteral("(?:%1)").arg(to);
                i += from.size();
                replaced = any = true;
                break;
            }
        }
        if (!replaced) {
            re += QRegularExpression::escape(QString(word.at(i)));
            ++i;
        }
    }
    re += u'$';
    // Without a replaced spot the pattern is just the word itself, so any keeps the rule from
    // applying to words that lack the letters.
    return any && QRegularExpression(re).match(written).hasMatch();
}

bool onlySilentLettersMissing(const QString& written, const QString& word)
{
    // Walks both words together and lets only silent letters be skipped. For "nife" and "knife",
    // with position 0 silent, the k is passed over and the remaining four letters match.
    const QList<int> silent = silentLetterPositions(word);
    if (silent.isEmpty() || written.size() >= word.size())
        return false;
    // Walk both; every letter of word not in written must be a silent one.
    qsizetype w = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (w < written.size() && written.at(w) == word.at(i)) {
            ++w;
        } else if (!silent.contains(int(i))) {
            return false;
        }
    }
    // Letters left over in written mean that something was added or changed, not just left out.
    return w == written.size();
}

bool oneNeighbourSwap(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    QList<qsizetype> diff;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i) != b.at(i))
            diff.append(i);
    // Exactly two differing places, side by side and crosswise equal: "from" for "form" differs at
    // 1 and 2, with r and o exchanged.
    return diff.size() == 2 && diff[1] == diff[0] + 1 && a.at(diff[0]) == b.at(diff[1]) &&
           a.at(diff[1]) == b.at(diff[0]);
}

// written is word without the e of its stem before a suffix: sincere-ly, excite-ment.
bool suffixEDropped(const QString& written, const QString& word)
{
    // The word boundary makes the suffix end the word: in "sincerely" the second e is followed by
    // just "ly", and dropping it gives "sincerly".
    static const QRegularExpression suffix(
        QStringLiteral("^(ly|ment|ful|ness|less|ty|ry|some|ling)\\b"));
    for (qsizetype i = 1; i + 1 < word.size(); ++i)
        if (word.at(i) == u'e' && !word.at(i - 1).isSpace() &&
            suffix.match(word.mid(i + 1)).hasMatch() && written == word.left(i) + word.mid(i + 1))
            return true;
    return false;
}

// The plural ending -oes written -os, or -os written -oes: tomatos, pianoes.
bool oesOsMixed(const QString& written, const QString& word)
{
    // Compares what precedes the endings: "tomatoes" without 3 letters and "tomatos" without 2
    // both leave "tomat". The lambda is called both ways round to cover either mistake.
    auto swapped = [](const QString& a, const QString& b) {
        return a.endsWith(QStringLiteral("oes")) && b.endsWith(QStringLiteral("os")) &&
               a.chopped(3) == b.chopped(2);
    };
    return swapped(word, written) || swapped(written, word);
}

} // namespace

QString mistakeTypeName(MistakeType type)
{
    switch (type) {
    case MistakeType::Capitalisation:
        return QStringLiteral("Groß-/Kleinschreibung");
    case MistakeType::DoubledConsonant:
        return QStringLiteral("Doppel-/Einzelkonsonant");
    case MistakeType::ThSound:
        return QStringLiteral("th als d/s/f/t");
    case MistakeType::VW:
        return QStringLiteral("v und w vertauscht");
    case MistakeType::IeEi:
        return QStringLiteral("ie und ei vertauscht");
    case MistakeType::SilentLetter:
        return QStringLiteral("stummer Buchstabe fehlt");
    case MistakeType::GermanSpelling:
        return QStringLiteral("deutsche Schreibweise");
    case MistakeType::AuForOu:
        return QStringLiteral("au statt ou");
    case MistakeType::SuffixE:
        return QStringLiteral("e vor der Endung fehlt");
    case MistakeType::OesOs:
        return QStringLiteral("-oes/-os verwechselt");
    case MistakeType::Transposition:
        return QStringLiteral("zwei Buchstaben vertauscht");
    case MistakeType::Other:
        break;
    }
    return QStringLiteral("anderer Fehler");
}

MistakeType classifyMistake(const QString& writtenText, const QString& wordText)
{
    const QString written = writtenText.trimmed();
    const QString word = wordText.trimmed();
    // Has to come before lower-casing, which removes the very difference it looks for.
    if (written != word && written.toLower() == word.toLower())
        return MistakeType::Capitalisation;
    const QString s = written.toLower();
    const QString w = word.toLower();
    // Here the trimmed texts are identical. The rules below count on a real difference, since
    // their patterns also accept the correct spelling.
    if (s == w)
        return MistakeType::Other;

    // Both letter pairs become the same control character, so "recieve" and "receive" compare
    // equal. This runs before the neighbour swap, which would match these words too and give the
    // less specific name.
    QString s1 = s, w1 = w;
    static const QRegularExpression ieEi(QStringLiteral("ie|ei"));
    if (s1.replace(ieEi, QStringLiteral("\x01")) == w1.replace(ieEi, QStringLiteral("\x01")))
        return MistakeType::IeEi;
    if (matchesVariants(s, w, {{QStringLiteral("th"), QStringLiteral("th|d|s|f|t|z")}}))
        return MistakeType::ThSound;
    QString s2 = s, w2 = w;
    static const QRegularExpression vw(QStringLiteral("[vw]"));
    if (s2.replace(vw, QStringLiteral("\x02")) == w2.replace(vw, QStringLiteral("\x02")))
        return MistakeType::VW;
    if (collapseDoubledConsonants(s) == collapseDoubledConsonants(w))
        return MistakeType::DoubledConsonant;
    if (onlySilentLettersMissing(s, w))
        return MistakeType::SilentLetter;
    // An umlaut or ß in the answer is enough on its own. Otherwise typical German letters are
    // tried: "klock" fits "clock" through c as k. The pairs "sh" and "ck" stand before "s" and "c"
    // so that they are matched as a unit.
    static const QRegularExpression german(QStringLiteral("[äöüß]"));
    if (s.contains(german) || matchesVariants(s, w,
                                              {{QStringLiteral("qu"), QStringLiteral("qu|kw")},
                                               {QStringLiteral("ee"), QStringLiteral("ee|ie|i")},
                                               {QStringLiteral("oo"), QStringLiteral("oo|u")},
                                               {QStringLiteral("sh"), QStringLiteral("sh|sch")},
                                               {QStringLiteral("ck"), QStringLiteral("ck|k")},
                                               {QStringLiteral("c"), QStringLiteral("c|k")},
                                               {QStringLiteral("s"), QStringLiteral("s|z")}}))
        return MistakeType::GermanSpelling;
    if (matchesVariants(s, w, {{QStringLiteral("ou"), QStringLiteral("ou|au")}}))
        return MistakeType::AuForOu;
    if (suffixEDropped(s, w))
        return MistakeType::SuffixE;
    if (oesOsMixed(s, w))
        return MistakeType::OesOs;
    if (oneNeighbourSwap(s, w))
        return MistakeType::Transposition;
    return MistakeType::Other;
}

QList<AlignStep> alignSpelling(const QString& written, const QString& word)
{
    // Optimal string alignment distance with a back-trace; all operations cost 1.
    const qsizetype n = word.size();
    const qsizetype m = written.size();
    // d[i][j] is the least number of changes between the first i letters of word and the first j
    // of written. The extra row and column stand for an empty beginning, where each letter costs
    // 1.
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = word.at(i - 1) == written.at(j - 1) ? 0 : 1;
            int best = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours costs 1 instead of two replacements. The test of cost leaves
            // out equal letters, where there is nothing to swap.
            if (i > 1 && j > 1 && word.at(i - 1) == written.at(j - 2) &&
                word.at(i - 2) == written.at(j - 1) && cost)
                best = std::min(best, d[i - 2][j - 2] + 1);
            d[i][j] = best;
        }
    QList<AlignStep> steps;
    qsizetype i = n, j = m;
    // Follows the table back from the end, so steps are prepended. Where several ways cost the
    // same, the order of the branches decides, with a swap before a replacement. For "freind" and
    // "friend" the result is f, r, the swap of "ie" and "ei", n, d.
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 && word.at(i - 1) == written.at(j - 1) && d[i][j] == d[i - 1][j - 1]) {
            steps.prepend({AlignStep::Same, QString(word.at(i - 1)), QString(written.at(j - 1))});
            --i, --j;
        } else if (i > 1 && j > 1 && word.at(i - 1) == written.at(j - 2) &&
                   word.at(i - 2) == written.at(j - 1) && word.at(i - 1) != written.at(j - 1) &&
                   d[i][j] == d[i - 2][j - 2] + 1) {
            steps.prepend({AlignStep::Swapped, word.mid(i - 2, 2), written.mid(j - 2, 2)});
            i -= 2, j -= 2;
        } else if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + 1) {
            steps.prepend(
                {AlignStep::Replaced, QString(word.at(i - 1)), QString(written.at(j - 1))});
            --i, --j;
        } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
            steps.prepend({AlignStep::Missing, QString(word.at(i - 1)), QString()});
            --i;
        } else {
            steps.prepend({AlignStep::Inserted, QString(), QString(written.at(j - 1))});
            --j;
        }
    }
    return steps;
}

// Unchanged letters stay bare and each difference gets its own brackets, so "tomatos" for
// "tomatoes" reads "tomato(-e)s" and "freind" for "friend" reads "fr<ie↔ei>nd".
QString alignmentText(const QList<AlignStep>& steps)
{
    QString text;
    for (const AlignStep& s : steps) {
        switch (s.kind) {
        case AlignStep::Same:
            text += s.expected;
            break;
        case AlignStep::Replaced:
            text += QStringLiteral("[%1→%2]").arg(s.expected, s.written);
            break;
        case AlignStep::Missing:
            text += QStringLiteral("(-%1)").arg(s.expected);
            break;
        case AlignStep::Inserted:
            text += QStringLiteral("(+%1)").arg(s.written);
            break;
        case AlignStep::Swapped:
            text += QStringLiteral("<%1↔%2>").arg(s.expected, s.written);
            break;
        }
    }
    return text;
}
