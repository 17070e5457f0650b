/*
 * Pins down how a word is shown: its spelling with gaps from gapText, and the pixel positions and
 * sizes from WordLayout. The slots with a _data partner run once per table row and compare
 * function results with literal numbers, so a changed layout constant that a row covers fails
 * here. The stage 3 rows of afterEnglish use the frame width that answerFieldSizing checks and the
 * shift seen in englishTopsByStage, so these tables have to change together.
 */
#include "trainer/GapText.h"
#include "trainer/WordLayout.h"

#include <QtTest>

using namespace WordLayout;

// Makes the enum usable as a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(AfterKind)

class TestWordPresentation : public QObject
{
    Q_OBJECT
private slots:
    void gapText_data();
    void gapText();
    void gapPatternMissingMessage();
    void afterGerman_data();
    void afterGerman();
    void afterEnglish_data();
    void afterEnglish();
    void answerFieldSizing_data();
    void answerFieldSizing();
    void englishTopsByStage();
    void centredOrigin_data();
    void centredOrigin();
};

void TestWordPresentation::gapText_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("missing");

    // The gap grows with the shortfall: a pattern n characters shorter than the word, up to four,
    // turns each "#" into n + 1 underscores. "h#e" is two short of "house" and so shows "h___e".
    QTest::newRow("h#use") << "h#use"
                           << "house"
                           << "h_use" << false;
    QTest::newRow("h#se") << "h#se"
                          << "house"
                          << "h__se" << false;
    QTest::newRow("h#e") << "h#e"
                         << "house"
                         << "h___e" << false;
    QTest::newRow("h#") << "h#"
                        << "house"
                        << "h____" << false;
    QTest::newRow("# alone") << "#"
                             << "house"
                             << "_____" << false;
    // Without a "#" the gap is made from the word itself, whose second letter becomes the
    // underscore, and the pattern is reported missing.
    QTest::newRow("no # in pattern") << "house"
                                     << "house"
                                     << "h_use" << true;
    QTest::newRow("el#ph#nt") << "el#ph#nt"
                              << "elephant"
                              << "el_ph_nt" << false;
    // Both gaps are widened by the full shortfall, so the result can outgrow the word: 7
    // characters against 8 give two underscores twice, 9 characters in all.
    QTest::newRow("el#ph#t") << "el#ph#t"
                             << "elephant"
                             << "el__ph__t" << false;
    // From five characters short no gap is drawn: "w#ul" has 4 against 9. The pattern still holds
    // a "#", so it does not count as missing.
    QTest::newRow("five shorter: whole word") << "w#ul"
                                              << "wonderful"
                                              << "wonderful" << false;
    QTest::newRow("six shorter: whole word") << "w#l"
                                             << "wonderful"
                                             << "wonderful" << false;
    QTest::newRow("pattern and word trimmed") << " h#use "
                                              << "house "
                                              << "h_use" << false;
    // Patterns longer than the word lose "#" from the front until both are equal.
    QTest::newRow("one # too many") << "h##use"
                                    << "house"
                                    << "h_use" << false;
    // Six characters against five: the first "#" goes, "#ou##" remains, and at equal length each
    // "#" is one underscore.
    QTest::newRow("two # too many") << "##ou##"
                                    << "house"
                                    << "_ou__" << false;
    // Nine characters against five, but only one "#" to remove. The other eight are shown as they
    // stand, not cut to the word's length.
    QTest::newRow("longer with too few #") << "housesss#"
                                           << "house"
                                           << "housesss" << false;
    QTest::newRow("empty pattern") << ""
                                   << "tree"
                                   << "t_ee" << true;
    // The underscore goes in after the first letter even when there is no second one to replace.
    QTest::newRow("one-letter word, no #") << ""
                                           << "a"
                                           << "a_" << true;
    QTest::newRow("empty word, no #") << ""
                                      << ""
                                      << "_" << true;
    // Against a word of no letters the single "#" is surplus and is removed, which leaves an empty
    // text that is not reported missing.
    QTest::newRow("empty word, # pattern") << "#"
                                           << ""
                                           << "" << false;
}

void TestWordPresentation::gapText()
{
    QFETCH(QString, pattern);
    QFETCH(QString, word);
    QFETCH(QString, shown);
    QFETCH(bool, missing);
    // The leading :: is needed because inside the class the test slot of the same name hides the
    // free function.
    const GapText gap = ::gapText(pattern, word);
    QCOMPARE(gap.text, shown);
    QCOMPARE(gap.patternMissing, missing);
}

void TestWordPresentation::gapPatternMissingMessage()
{
    QCOMPARE(::gapPatternMissingMessage(QStringLiteral("house")),
             QStringLiteral("Lettro, Lupenstellung Lettro von : house fehlt"));
}

void TestWordPresentation::afterGerman_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<AfterKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("fragmentAt");

    // The German word frame ends at 200 in every row.
    QTest::newRow("comma, bitte") << ", bitte" << AfterKind::Comma << "bitte" << QPoint(119, 96);
    // A leading comma takes two characters off the caption, itself and the one after it, whether
    // or not that is a blank. So ",x" leaves nothing and ",bitte" loses its "b".
    QTest::newRow("comma and one letter") << ",x" << AfterKind::Comma << "" << QPoint(119, 96);
    QTest::newRow("comma glued to the text")
        << ",bitte" << AfterKind::Comma << "itte" << QPoint(119, 96);
    // The comma counts only as the very first character, before trimming; here a blank comes first
    // and the whole trimmed text gets its own line.
    QTest::newRow("blank before comma")
        << " , und dann" << AfterKind::OwnLine << ", und dann" << QPoint(119, 96);
    // A lone mark stays on the word's line, 5 to the right of the frame: 200 + 5 = 205. Text on
    // its own line starts at 119 wherever the frame ends.
    QTest::newRow("question mark") << "?" << AfterKind::SameLine << "?" << QPoint(205, 63);
    QTest::newRow("full stop with blanks")
        << " . " << AfterKind::SameLine << "." << QPoint(205, 63);
    QTest::newRow("empty") << "" << AfterKind::OwnLine << "" << QPoint(119, 96);
    QTest::newRow("text") << "  im Garten " << AfterKind::OwnLine << "im Garten" << QPoint(119, 96);
}

void TestWordPresentation::afterGerman()
{
    QFETCH(QString, fragment);
    QFETCH(AfterKind, kind);
    QFETCH(QString, caption);
    QFETCH(QPoint, fragmentAt);
    const AfterWord a = placeAfterGerman(fragment, 200);
    QCOMPARE(a.kind, kind);
    QCOMPARE(a.caption, caption);
    QCOMPARE(a.fragment, fragmentAt);
    // Only the Comma rows have an expected comma position; for the other kinds it is left
    // unchecked.
    if (kind == AfterKind::Comma)
        QCOMPARE(a.comma, QPoint(205, 63));
}

void TestWordPresentation::afterEnglish_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<int>("anchorRight");
    QTest::addColumn<int>("topStufe3");
    QTest::addColumn<int>("untrimmedWidth");
    QTest::addColumn<QPoint>("commaAt");
    QTest::addColumn<QPoint>("fragmentAt");
    QTest::addColumn<int>("playWordLeft");

    // Stages 1 and 2: hung on the word frame ending at 200.
    QTest::newRow("question mark") << "?" << 200 << 0 << 10 << QPoint() << QPoint(205, 63) << 228;
    // After a comma, playWordLeft follows from the 6 passed as last argument, not from the
    // fragment's 70: 200 + 6 + 18 = 224. The question mark above counts its own width: 200 + 10 +
    // 18 = 228.
    QTest::newRow("comma") << ", please" << 200 << 0 << 70 << QPoint(205, 63) << QPoint(119, 96)
                           << 224;
    // On its own line the fragment's width of 80 does not matter: 200 + 13 = 213.
    QTest::newRow("own line") << "and more" << 200 << 0 << 80 << QPoint() << QPoint(119, 96) << 213;
    QTest::newRow("blank, then stop: width as loaded")
        << " ." << 200 << 0 << 14 << QPoint() << QPoint(205, 63) << 232;
    // Stage 3: hung on the answer frame of a five-letter word (112 + 131 = 243).
    QTest::newRow("stage 3 full stop")
        << "." << 243 << 58 << 6 << QPoint() << QPoint(248, 121) << 267;
    // In stage 3 the distance after the frame is 5 instead of 13, 243 + 5 = 248, and the
    // fragment's top moves down by 58, from 96 to 154.
    QTest::newRow("stage 3 own line")
        << "and more" << 243 << 58 << 80 << QPoint() << QPoint(119, 154) << 248;
    QTest::newRow("stage 3 comma")
        << ", please" << 243 << 58 << 70 << QPoint(248, 121) << QPoint(119, 154) << 267;
}

void TestWordPresentation::afterEnglish()
{
    QFETCH(QString, fragment);
    QFETCH(int, anchorRight);
    QFETCH(int, topStufe3);
    QFETCH(int, untrimmedWidth);
    QFETCH(QPoint, commaAt);
    QFETCH(QPoint, fragmentAt);
    QFETCH(int, playWordLeft);
    const AfterWord a = placeAfterEnglish(fragment, anchorRight, topStufe3, untrimmedWidth, 6);
    // A null point in the row stands for no expected comma, so nothing is compared then.
    if (!commaAt.isNull())
        QCOMPARE(a.comma, commaAt);
    QCOMPARE(a.fragment, fragmentAt);
    QCOMPARE(a.playWordLeft, playWordLeft);
}

void TestWordPresentation::answerFieldSizing_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("limit");
    // The frame is 41 plus 18 for each letter, 41 + 5 * 18 = 131; the field is 5 narrower, and the
    // limit leaves room for two characters more than the word has.
    QTest::newRow("house") << 5 << 131 << 126 << 7;
    QTest::newRow("empty word") << 0 << 41 << 36 << 2;
    QTest::newRow("twenty letters") << 20 << 401 << 396 << 22;
}

void TestWordPresentation::answerFieldSizing()
{
    QFETCH(int, length);
    QFETCH(int, frame);
    QFETCH(int, field);
    QFETCH(int, limit);
    QCOMPARE(answerFrameWidth(length), frame);
    QCOMPARE(answerFieldWidth(length), field);
    QCOMPARE(answerLengthLimit(length), limit);
    // Independent of the row: a word 100 wide gets a frame 22 wider.
    QCOMPARE(wordFrameWidth(100), 122);
}

void TestWordPresentation::englishTopsByStage()
{
    const EnglishTops before = englishTops(0);
    QCOMPARE(QList<int>({before.before, before.wordLine, before.answerField, before.answerFrame,
                         before.showWord}),
             QList<int>({23, 57, 172, 170, 139}));
    // The shift works in both directions: the word line goes down by 58, from 57 to 115, and the
    // answer frame up by 58, from 170 to 112. The text before the word moves by only 56, from 23
    // to 79.
    const EnglishTops stage3 = englishTops(Stage3Shift);
    QCOMPARE(QList<int>({stage3.before, stage3.wordLine, stage3.answerField, stage3.answerFrame,
                         stage3.showWord}),
             QList<int>({79, 115, 114, 112, 81}));
}

void TestWordPresentation::centredOrigin_data()
{
    QTest::addColumn<QSize>("monitor");
    QTest::addColumn<QPoint>("origin");
    // The origin centres an area of 1024 x 768: (1920 - 1024) / 2 = 448 and (1080 - 768) / 2 =
    // 156.
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QPoint(448, 156);
    // Halves go to the nearest even number: 0.5 becomes 0, 1.5 becomes 2 and -1.5 becomes -2.
    // Plain integer division would give 1 for a width of 1027 and fail the next row.
    QTest::newRow("halves down to even") << QSize(1025, 769) << QPoint(0, 0);
    QTest::newRow("halves up to even") << QSize(1027, 771) << QPoint(2, 2);
    QTest::newRow("smaller, halves") << QSize(1021, 765) << QPoint(-2, -2);
    // On a monitor smaller than the area the origin turns negative and is not held at 0.
    QTest::newRow("800 x 600") << QSize(800, 600) << QPoint(-112, -84);
}

void TestWordPresentation::centredOrigin()
{
    QFETCH(QSize, monitor);
    QFETCH(QPoint, origin);
    // Qualified because the slot centredOrigin hides the function here, despite the using
    // directive.
    QCOMPARE(WordLayout::centredOrigin(monitor), origin);
}

QTEST_GUILESS_MAIN(TestWordPresentation)
#include "test_word_presentation.moc"
