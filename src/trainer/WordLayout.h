#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

// Where the trainer puts a word, its frames, its context fragments and the answer
// field. Positions are pixels inside the German or English box.
namespace WordLayout {

inline constexpr int WordLineTop = 57;
inline constexpr int FrameLeft = 115; // frames sit 4 pixels left of the word
inline constexpr int WordLeft = 119;
inline constexpr int FrameHeight = 33;
inline constexpr int BeforeLeft = 119; // fragment before the word, own line above
inline constexpr int BeforeTop = 23;
inline constexpr int AfterLeft = 119; // fragment after the word, own line below
inline constexpr int AfterTop = 96;
inline constexpr int SameLineTop = 63; // a comma or one-character fragment on the word's line
inline constexpr int SameLineGap = 5;
inline constexpr int AnswerFrameLeft = 112;
inline constexpr int AnswerFrameTop = 170;
inline constexpr int AnswerFrameHeight = 38;
inline constexpr int AnswerFieldLeft = 119;
inline constexpr int AnswerFieldTop = 172;
inline constexpr int AnswerFieldHeight = 43;
inline constexpr int AnswerFontPixels = 27;
inline constexpr int WordFontPoints = 20;
inline constexpr int IconSpacing = 50;  // loudspeaker, sentence, eye
inline constexpr int IconGap = 13;      // after the word frame or a same-line label
inline constexpr int Stage3IconGap = 5; // after the answer frame in stage 3
inline constexpr int ShowWordTop = 139;
inline constexpr int Stage3Shift = 58; // TopStufe3 in stage 3
inline constexpr QSize CentredArea{1024, 768};

int wordFrameWidth(int wordLabelWidth);
int answerFrameWidth(int wordLength);
int answerFieldWidth(int wordLength);
// The answer field takes at most two characters more than the word.
int answerLengthLimit(int wordLength);

// Origin of the trainer's main box centred on a monitor; halves go to the even
// neighbour, and a monitor smaller than the area gives negative offsets.
QPoint centredOrigin(QSize monitor);

// Tops in the English box, which moves up by TopStufe3 in stage 3: the answer
// field takes the place of the hidden English word.
struct EnglishTops
{
    int before;      // lblRateLeftEnglish
    int wordLine;    // JvImgWordEnglish, the sound and eye icons, lblKommaEnglish
    int answerField; // AtxtWord
    int answerFrame; // JvImgEingabe
    int showWord;    // AdvgbShowWord
};
// topStufe3 is 0 until stage 3 begins.
EnglishTops englishTops(int topStufe3);

// How the fragment after a word is placed.
enum class AfterKind
{
    Comma,    // begins with ",": a comma after the frame, the rest on its own line
    SameLine, // one character (".", "?"): on the word's line after the frame
    OwnLine,  // anything else, empty included: on its own line below
};

struct AfterWord
{
    AfterKind kind = AfterKind::OwnLine;
    QString caption;      // what the fragment label shows
    QPoint comma;         // the comma label, for AfterKind::Comma
    QPoint fragment;      // the fragment label
    int playWordLeft = 0; // English box only: left of the loudspeaker icon
};

AfterKind afterKind(const QString& fragment);
// The German fragment after the word, next to the frame whose right edge is given.
AfterWord placeAfterGerman(const QString& fragment, int frameRight);
// The English fragment after the word. anchorRight is the right edge of the answer
// frame in stage 3 (topStufe3 > 0) and of the word frame before; untrimmedWidth is
// the label's width while it shows the fragment as loaded; commaWidth that of the
// comma label.
AfterWord placeAfterEnglish(const QString& fragment, int anchorRight, int topStufe3,
                            int untrimmedWidth, int commaWidth);

} // namespace WordLayout
