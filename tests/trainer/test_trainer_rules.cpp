#include "exercise/Trainer.h"

#include <QtTest>

Q_DECLARE_METATYPE(Verdict)

namespace {

std::array<WordEntry, 11> wordList(const QStringList& english)
{
    std::array<WordEntry, 11> list{};
    for (int i = 0; i < english.size() && i < 10; ++i) {
        list[i + 1][0] = QString::number(100 + i + 1);
        list[i + 1][2] = english[i];
    }
    return list;
}

// What the window does before asking: change the stage when it is due, then pick
// the word. Returns "stage:word", or "end" when the run is over.
QString nextStep(Trainer& t)
{
    while (t.stageChangeDue() && !t.finished())
        t.enterNextStage();
    if (t.finished())
        return QStringLiteral("end");
    t.chooseNextWord();
    return QStringLiteral("%1:%2").arg(t.state().Stufe).arg(t.state().LastWord);
}

// "=" answers the asked word correctly; anything else is typed as it stands.
void answer(Trainer& t, const QString& typed)
{
    const QString input = typed == QLatin1String("=") ? t.word().WordEnglish : typed;
    switch (t.judge(input)) {
    case Verdict::Invalid:
        t.countInvalid();
        break;
    case Verdict::Correct:
        t.countCorrect();
        t.masterWord();
        break;
    case Verdict::Wrong:
        t.countWrong(input);
        break;
    }
}

} // namespace

class TestTrainerRules : public QObject
{
    Q_OBJECT
private slots:
    void answerCheck_data();
    void answerCheck();
    void carefulMessageOncePerRun();
    void nextWord_data();
    void nextWord();
    void wholeRunCountsAndRecords();
    void listWithoutAnswerableWordEndsAtOnce_data();
    void listWithoutAnswerableWordEndsAtOnce();
};

void TestTrainerRules::answerCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("english");
    QTest::addColumn<Verdict>("verdict");

    const QString house = QStringLiteral("house");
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
    QTest::newRow("tab") << "house\t" << house << Verdict::Invalid;
    QTest::newRow("quote") << "hou\"e" << house << Verdict::Invalid;
    // The marks and letters outside A-Z that an answer may hold.
    for (const char16_t* word : {u"Stra\u00dfe", u"o'clock", u"T-shirt", u"don\u00b4t",
                                 u"\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc"}) {
        const QString w = QString::fromUtf16(word);
        QTest::newRow(qPrintable(w)) << w << w << Verdict::Correct;
    }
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

void TestTrainerRules::carefulMessageOncePerRun()
{
    Trainer t;
    t.prepare(wordList({QStringLiteral("house")}), 1);
    nextStep(t);
    QVERIFY(t.countInvalid());
    QVERIFY(!t.countInvalid());
    QCOMPARE(t.state().words_wrong, 2);
    QVERIFY(t.state().Ergebnis.isEmpty());

    t.prepare(wordList({QStringLiteral("house")}), 1);
    nextStep(t);
    QVERIFY(t.countInvalid());
}

void TestTrainerRules::nextWord_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("answers");
    // The step before each answer and the one after the last.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("wrong");

    const QStringList three = {"house", "tree", "cat"};
    QTest::newRow("wrong, right, right, right")
        << three << QStringList{"hous", "=", "=", "="}
        << QStringList{"1:1", "1:2", "1:3", "1:1", "2:1"} << 1;
    QTest::newRow("second word wrong") << three << QStringList{"=", "tre", "=", "="}
                                       << QStringList{"1:1", "1:2", "1:3", "1:2", "2:1"} << 1;
    QTest::newRow("invalid comes back like wrong")
        << three << QStringList{"=", "", "=", "="} << QStringList{"1:1", "1:2", "1:3", "1:2", "2:1"}
        << 1;
    QTest::newRow("single word until right")
        << QStringList{"house"} << QStringList{"hous", "hose", "="}
        << QStringList{"1:1", "1:1", "1:1", "2:1"} << 2;
    QTest::newRow("unanswerable words are left out")
        << QStringList{"", "house", "Mr.", "   "} << QStringList{"hous", "="}
        << QStringList{"1:2", "1:2", "2:2"} << 1;
}

void TestTrainerRules::nextWord()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, steps);
    QFETCH(int, wrong);

    Trainer t;
    t.prepare(wordList(words), int(words.size()));
    QStringList seen;
    for (const QString& a : answers) {
        seen << nextStep(t);
        answer(t, a);
    }
    seen << nextStep(t);
    QCOMPARE(seen, steps);
    QCOMPARE(t.state().words_wrong, wrong);
}

void TestTrainerRules::wholeRunCountsAndRecords()
{
    Trainer t;
    t.prepare(wordList({"house", "tree"}), 2);
    // Stage entered, with the wrong answers counted so far.
    QList<QPair<int, int>> entered;
    const QStringList typed = {"hous", "hose", "houses"};
    int stageSeen = 0;
    while (!t.finished()) {
        while (t.stageChangeDue() && !t.finished())
            entered.append({t.enterNextStage(), t.state().words_wrong});
        if (t.finished())
            break;
        t.chooseNextWord();
        if (t.state().Stufe != stageSeen) {
            // One wrong answer at the start of every stage.
            stageSeen = t.state().Stufe;
            answer(t, typed[stageSeen - 1]);
        } else {
            answer(t, QStringLiteral("="));
        }
    }
    const QList<QPair<int, int>> expected = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
    QCOMPARE(entered, expected);
    QCOMPARE(t.state().words_correctly, 6);

    const QList<WrongAnswer> recorded = t.takeErgebnis();
    QCOMPARE(recorded.size(), 3);
    QCOMPARE(t.state().IntErgebnis, 3);
    const QStringList expectedRecords = {"hous|101|1", "hose|101|2", "houses|101|3"};
    QStringList records;
    for (const WrongAnswer& w : recorded)
        records << w.input + u'|' + w.wordId + u'|' + w.stage;
    QCOMPARE(records, expectedRecords);
    QVERIFY(t.state().Ergebnis.isEmpty());
}

void TestTrainerRules::listWithoutAnswerableWordEndsAtOnce_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("no words") << QStringList{};
    QTest::newRow("blank and unusable words") << QStringList{"", " ", "3 cats"};
}

void TestTrainerRules::listWithoutAnswerableWordEndsAtOnce()
{
    QFETCH(QStringList, words);
    Trainer t;
    t.prepare(wordList(words), int(words.size()));
    QCOMPARE(nextStep(t), QStringLiteral("end"));
    QCOMPARE(t.state().Stufe, 4);
}

QTEST_GUILESS_MAIN(TestTrainerRules)
#include "test_trainer_rules.moc"
