// The statistics queries on a real database: a day's values, the practice days on
// either side of a day, and the wrong words of a stage over a range.
#include "StatisticsFixture.h"
#include "statistics/StatisticsStore.h"
#include "store/Database.h"
#include "store/DbError.h"
#include "support/TestDatabase.h"

#include <QTest>
#include <algorithm>

using namespace Fixture;

namespace {

using Lines = QList<WrongWord>;

Lines sorted(Lines lines)
{
    std::sort(lines.begin(), lines.end(), [](const WrongWord& a, const WrongWord& b) {
        return std::tie(a.input, a.english) < std::tie(b.input, b.english);
    });
    return lines;
}

} // namespace

// Names a line in a failed comparison.
char* toString(const WrongWord& w)
{
    return QTest::toString(QStringLiteral("%1 | %2").arg(w.input, w.english));
}

Q_DECLARE_METATYPE(WrongWord)
Q_DECLARE_METATYPE(std::optional<QDate>)

class StatisticsStoreTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Database> m_conn;
    std::unique_ptr<StatisticsStore> m_store;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("statstore"));
        Fixture::load(*m_db);
        m_conn = std::make_unique<Database>(QStringLiteral("statstore"));
        m_conn->setParams(m_db->params());
        m_conn->setClaim(m_db->claimFor(Pupil));
        m_store = std::make_unique<StatisticsStore>(*m_conn);
    }

    void dayValues_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("words");
        QTest::addColumn<QList<int>>("stages");

        // The other pupil's row of Day1 (99 words) and its wrong answers, also the one
        // recorded under Lena's login, stay out.
        QTest::newRow("done row with wrong answers") << Pupil << Day1 << 10 << QList{3, 1, 0};
        // Words of both exercises add up; the login's wrong answers count once each.
        QTest::newRow("two exercises in one login") << Pupil << Day2 << 14 << QList{2, 0, 4};
        QTest::newRow("edit_words 0") << Pupil << Day3 << 0 << QList{0, 0, 0};
        QTest::newRow("edit_words NULL") << Pupil << Day4 << 0 << QList{0, 0, 0};
        // Not done: neither the words nor the login's wrong answers count.
        QTest::newRow("no done row") << Pupil << Day5 << 0 << QList{0, 0, 0};
        QTest::newRow("done without wrong answers") << Pupil << Day6 << 6 << QList{0, 0, 0};
        QTest::newRow("day without rows") << Pupil << QDate(2024, 3, 5) << 0 << QList{0, 0, 0};
        QTest::newRow("other pupil") << OtherPupil << Day1 << 99 << QList{5, 0, 0};
        QTest::newRow("demonstration account") << Demo << DemoDay << 4 << QList{1, 2, 1};
    }

    void dayValues()
    {
        QFETCH(int, user);
        QFETCH(QDate, day);
        QFETCH(int, words);
        QFETCH(QList<int>, stages);

        m_conn->setClaim(m_db->claimFor(user));
        const DayValues values = m_store->dayValues(user, day);
        QCOMPARE(values.wordCount, words);
        QCOMPARE((QList<int>{values.stageCounts.begin(), values.stageCounts.end()}), stages);
    }

    // The pupils' login sees no one else's practice, whatever the statement asks for.
    void anotherPupilsDayIsEmpty()
    {
        m_conn->setClaim(m_db->claimFor(Demo));
        const DayValues values = m_store->dayValues(Pupil, Day1);
        m_conn->setClaim(m_db->claimFor(Pupil));
        QCOMPARE(values.wordCount, 0);
        QCOMPARE((QList<int>{values.stageCounts.begin(), values.stageCounts.end()}),
                 (QList<int>{0, 0, 0}));
    }

    void practiceDays_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<std::optional<QDate>>("previous");
        QTest::addColumn<std::optional<QDate>>("latestAfter");

        const QDate today = QDate::currentDate();
        const std::optional<QDate> none;
        QTest::newRow("earliest day") << Day1 << none << std::optional(today);
        // Day3 (0 words), Day4 (NULL) and Day5 (not done) are no practice days.
        QTest::newRow("skips days without words")
            << Day6 << std::optional(Day2) << std::optional(today);
        QTest::newRow("from a skipped day") << Day4 << std::optional(Day2) << std::optional(today);
        QTest::newRow("latest day") << today << std::optional(Day7) << none;
        QTest::newRow("before any day") << QDate(2020, 1, 1) << none << std::optional(today);
    }

    void practiceDays()
    {
        QFETCH(QDate, from);
        QFETCH(std::optional<QDate>, previous);
        QFETCH(std::optional<QDate>, latestAfter);

        QCOMPARE(m_store->previousPracticeDay(Pupil, from), previous);
        QCOMPARE(m_store->latestPracticeDayAfter(Pupil, from), latestAfter);
    }

    void wrongWords_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("stage");
        QTest::addColumn<Lines>("lines");

        const QString markup = QString::fromUtf8(Markup);
        // hause/house twice on Day1 is one line; fremd (the other pupil's) is missing.
        QTest::newRow("one day, stage 1")
            << Day1 << Day1 << 1 << Lines{{"gardn", "garden"}, {"hause", "house"}};
        // hause/house again on Day2 is still one line; mose is in stages 1 and 3.
        QTest::newRow("week, stage 1")
            << Day1 << Day7 << 1
            << Lines{{"gardn", "garden"}, {"hause", "house"}, {"mose", "mouse"}};
        // Word 4 no longer exists; Day5's row is not done and still counts.
        QTest::newRow("week, stage 2")
            << Day1 << Day7 << 2 << Lines{{"gardenn", "garden"}, {"housse", "house"}, {"xyz", ""}};
        // The same input for two words gives two lines.
        QTest::newRow("week, stage 3")
            << Day1 << Day7 << 3
            << Lines{{"hous", "house"}, {"hous", "mouse"}, {"mose", "mouse"}, {markup, "garden"}};
        QTest::newRow("reversed range") << Day7 << Day1 << 1 << Lines{};
        QTest::newRow("range without rows")
            << QDate(2024, 1, 1) << QDate(2024, 2, 29) << 1 << Lines{};
        QTest::newRow("range of a not-done day")
            << Day5 << Day5 << 2 << Lines{{"gardenn", "garden"}};
    }

    void wrongWords()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(int, stage);
        QFETCH(Lines, lines);

        QCOMPARE(sorted(m_store->wrongWords(Pupil, first, last)[stage - 1]), sorted(lines));
    }

    void failedQueryThrows()
    {
        Database broken(QStringLiteral("statstore_broken"));
        ConnectionParams params = m_db->params();
        params.database = QStringLiteral("lt_no_such_database");
        broken.setParams(params);
        StatisticsStore store(broken);
        QVERIFY_THROWS_EXCEPTION(DbError, store.dayValues(Pupil, Day1));
    }
};

QTEST_GUILESS_MAIN(StatisticsStoreTest)
#include "test_statistics_store.moc"
