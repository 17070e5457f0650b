/*
 * Table-driven check of judgeAnswer, which sorts a typed answer into Invalid, Wrong or Correct
 * against the English word. Qt Test runs answerCheck once for each row that answerCheck_data adds,
 * pairing the two by the _data suffix.
 */
#include "trainer/Trainer.h"

#include <QtTest>

Q_DECLARE_METATYPE(Verdict)

class TestTrainerRules : public QObject
{
    Q_OBJECT
private slots:
    void answerCheck_data();
    void answerCheck();
};

void TestTrainerRules::answerCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("english");
    QTest::addColumn<Verdict>("verdict");

    const QString house = QStringLiteral("house");
    // Length is judged with blanks included: for the five letters of "house", 4 to 7 typed
    // characters reach the comparison, while 3 or 8 are Invalid. "houses  " has 8, though trimmed
    // it would have 6.
    QTest::newRow("three of five letters") << "hou" << house << Verdict::Invalid;
    QTest::newRow("eight with two blanks") << "houses  " << house << Verdict::Invalid;
    QTest::newRow("one letter short") << "hous" << house << Verdict::Wrong;
    QTest::newRow("two letters too many") << "housee " << house << Verdict::Wrong;
    QTest::newRow("two trailing blanks") << "house  " << house << Verdict::Correct;
    QTest::newRow("leading blank") << " house" << house << Verdict::Correct;
    QTest::newRow("case differs") << "House" << house << Verdict::Wrong;
    QTest::newRow("empty") << "" << house << Verdict::Invalid;
    QTest::newRow("blanks only") << "     " << house << Verdict::Invalid;
    QTest::newRow("digit") << "hous3" << house << Verdict::Invalid;
    QTest::newRow("full stop") << "hous." << house << Verdict::Invalid;
    QTest::newRow("e acute") << "hous\u00e9" << house << Verdict::Invalid;
    QTest::newRow("above U+00FF") << "hous\u20ac" << house << Verdict::Invalid;
    // The tab makes the answer Invalid although trimming whitespace would leave "house", so the
    // character check has to see the untrimmed text.
    QTest::newRow("tab") << "house\t" << house << Verdict::Invalid;
    QTest::newRow("quote") << "hou\"e" << house << Verdict::Invalid;
    // The marks and letters outside A-Z that an answer may hold.
    for (const char16_t* word : {u"Stra\u00dfe", u"o'clock", u"T-shirt", u"don\u00b4t",
                                 u"\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc"}) {
        const QString w = QString::fromUtf16(word);
        QTest::newRow(qPrintable(w)) << w << w << Verdict::Correct;
    }
    // The apostrophe is an allowed character, so this five-character answer gets as far as the
    // comparison and is Wrong, unlike the quote above.
    QTest::newRow("apostrophe, wrong") << "hou'e" << house << Verdict::Wrong;
    // A word without English text can never be answered correctly.
    QTest::newRow("empty word") << "a" << QString() << Verdict::Wrong;
}

void TestTrainerRules::answerCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, english);
    QFETCH(Verdict, verdict);
    QCOMPARE(judgeAnswer(typed, english), verdict);
}

QTEST_GUILESS_MAIN(TestTrainerRules)
#include "test_trainer_rules.moc"
