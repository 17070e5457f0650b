/*
 * Computes sizes and positions for the word boxes from text lengths and measured widths, and keeps
 * no state. afterKind sorts the text that follows the word into three cases; placeAfter turns the
 * case into positions and a caption for both boxes, and placeAfterEnglish adds the left edge of
 * the play icon.
 */
#include "trainer/WordLayout.h"

#include "core/Centring.h"
#include "core/Text.h"

namespace WordLayout {

int wordFrameWidth(int wordLabelWidth)
{
    return wordLabelWidth + 22;
}

int answerFrameWidth(int wordLength)
{
    // A word of 5 letters gets a frame of 131 and, from answerFieldWidth, a field of 126; the
    // frame stays 5 wider at any length.
    return 18 * wordLength + 41;
}

int answerFieldWidth(int wordLength)
{
    return 18 * wordLength + 36;
}

int answerLengthLimit(int wordLength)
{
    return wordLength + 2;
}

QPoint centredOrigin(QSize monitor)
{
    return centredIn(monitor, CentredArea);
}

EnglishTops englishTops(int topStufe3)
{
    if (topStufe3 == 0)
        return {BeforeTop, WordLineTop, AnswerFieldTop, AnswerFrameTop, ShowWordTop};
    // The shift moves the first two tops down, but is taken off the last three.
    return {topStufe3 + 21, topStufe3 + WordLineTop, AnswerFieldTop - topStufe3,
            AnswerFrameTop - topStufe3, ShowWordTop - topStufe3};
}

AfterKind afterKind(const QString& fragment)
{
    // The comma is tested first, otherwise a lone "," would count as SameLine. Empty text ends as
    // OwnLine with an empty caption.
    if (fragment.startsWith(u','))
        return AfterKind::Comma;
    if (trimControls(fragment).size() == 1)
        return AfterKind::SameLine;
    return AfterKind::OwnLine;
}

namespace {

// The common part of both boxes; shift is 0 in the German box.
AfterWord placeAfter(const QString& fragment, int anchorRight, int shift)
{
    AfterWord a;
    a.kind = afterKind(fragment);
    const QPoint sameLine(anchorRight + SameLineGap, shift + SameLineTop);
    const QPoint ownLine(AfterLeft, shift + AfterTop);
    switch (a.kind) {
    // ", then" puts the comma beside the word and "then" on the line of its own.
    case AfterKind::Comma:
        a.comma = sameLine;
        a.fragment = ownLine;
        // The comma and the character after it (normally a blank) go.
        a.caption = trimControls(fragment.mid(2));
        break;
    case AfterKind::SameLine:
        a.fragment = sameLine;
        a.caption = trimControls(fragment);
        break;
    case AfterKind::OwnLine:
        a.fragment = ownLine;
        a.caption = trimControls(fragment);
        break;
    }
    return a;
}

} // namespace

AfterWord placeAfterGerman(const QString& fragment, int frameRight)
{
    return placeAfter(fragment, frameRight, 0);
}

AfterWord placeAfterEnglish(const QString& fragment, int anchorRight, int topStufe3,
                            int untrimmedWidth, int commaWidth)
{
    AfterWord a = placeAfter(fragment, anchorRight, topStufe3);
    switch (a.kind) {
    case AfterKind::Comma:
        a.playWordLeft = a.comma.x() + commaWidth + IconGap;
        break;
    case AfterKind::SameLine:
        a.playWordLeft = a.fragment.x() + untrimmedWidth + IconGap;
        break;
    case AfterKind::OwnLine:
        // The fragment is on its own line here, so the icon follows the anchor and not the
        // fragment.
        a.playWordLeft = anchorRight + (topStufe3 > 0 ? Stage3IconGap : IconGap);
        break;
    }
    return a;
}

} // namespace WordLayout
