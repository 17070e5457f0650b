// The real statistics window, headless: opening, the chart of a day read back from the
// drawn chart, the day arrows and their messages, the demonstration account's day,
// the word lists of a range, and a database error.
#include "StatisticsFixture.h"
#include "core/Session.h"
#include "statistics/BarChart.h"
#include "statistics/GradientBand.h"
#include "statistics/TfrmZorvUserStatistic.h"
#include "store/Database.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>

using namespace Fixture;

namespace {

using Points = QList<QList<QPointF>>;

const QString NoEarlier = QStringLiteral("Keine weiteren Ergebnisse vor diesem Datum");
const QString NoLater = QStringLiteral("Keine weiteren Ergebnisse nach diesem Datum");

// The points of a day as the window hands them to the chart: per stage the word
// count and the stage's wrong answers, at x 0, 5 and 10.
Points dayPoints(int words, int s1, int s2, int s3)
{
    // The word count is repeated in every stage, beside that stage's own wrong answers.
    // dayPoints(14, 2, 0, 4) gives (0,14) (0,2), then (5,14) (5,0), then (10,14) (10,4).
    return {{{0, double(words)}, {0, double(s1)}},
            {{5, double(words)}, {5, double(s2)}},
            {{10, double(words)}, {10, double(s3)}}};
}

// One drawn bar read back from the QtCharts objects.
struct Bar
{
    QString series;
    QString x; // the category, which stands for the x position
    int layer; // 0: the first point at that position, 1: the second
    double value;
    // QCOMPARE on lists of bars needs this. Values are compared exactly, which suits the whole
    // numbers used here.
    bool operator==(const Bar&) const = default;
};

// QCOMPARE finds this through the namespace of Bar, so it has to stay beside the struct. The
// returned buffer is allocated and QtTest frees it.
char* toString(const Bar& b)
{
    return QTest::toString(
        QStringLiteral("%1 x=%2 layer %3: %4").arg(b.series, b.x).arg(b.layer).arg(b.value));
}

} // namespace

// Drives one window through all test functions, so dates, lists, tab and chart survive from one
// function to the next. Each function calls open() before its checks to get a known start.
// Expected numbers come from the fixture rows, which are loaded once and not changed afterwards.
class StatisticsWindowTest : public QObject
{
    Q_OBJECT

private:
    // The order of these members matters: destruction runs backwards, so the window goes before
    // the session and connection it was built with, and the connection before the database.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Database> m_conn;
    Session m_session;
    std::unique_ptr<TfrmZorvUserStatistic> m_window;
    std::unique_ptr<RecordingMessages> m_messages;

    // Finds a widget by its exact object name, including case: the three date pickers are spelt
    // jvdtPickerToday, JvdtPickerStart and JvDtPickerEnd. A missing name aborts the whole run, so
    // callers can use the result without a null check.
    template <typename T> T* child(const char* name)
    {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    BarChart* chart() { return child<BarChart>("chartUmsatz"); }
    QDateEdit* picker(const char* name) { return child<QDateEdit>(name); }
    void click(const char* name)
    {
        // Looked up as QAbstractButton, so the same helper serves push buttons and the arrow
        // images. It sends a real mouse press and release, so a disabled button would not react.
        QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton);
    }

    // Opens the window (again) for a pupil, as the main window does.
    void open(int user, const QString& first, const QString& last, bool demo = false)
    {
        // Showing a window that is already visible sends no show event, so without hiding it first
        // a second opening would do nothing.
        m_window->hide();
        Session& s = m_session;
        s.usr_data_id = user;
        // Set before show(), because opening already evaluates a day and its queries run under
        // this claim.
        m_conn->setClaim(m_db->claimFor(user));
        s.strCurrentUser = first;
        s.strCurrentUserName = last;
        s.DemoUser = demo;
        // Cleared just before show(), so whatever is recorded afterwards was raised by this
        // opening, such as the demonstration note.
        m_messages->clear();
        m_window->show();
    }

    void evaluateDay(QDate day)
    {
        picker("jvdtPickerToday")->setDate(day);
        click("btnGetTagesStat");
    }

    // Returns the data handed to the chart, one list per stage. drawnBars() reads what QtCharts
    // made of it, so a fault in drawing shows up only there.
    Points shownPoints()
    {
        Points points;
        for (const BarChart::Series& s : chart()->series())
            points.append(s.points);
        return points;
    }

    // Every bar the drawn chart holds with a value other than 0.
    QList<Bar> drawnBars()
    {
        // Bars are collected layer by layer, then by set, then by category. Expected lists must
        // follow this order, as they are compared without sorting.
        QList<Bar> bars;
        const auto* axis =
            qobject_cast<QBarCategoryAxis*>(chart()->chart()->axes(Qt::Horizontal).value(0));
        const QList<QAbstractSeries*> layers = chart()->chart()->series();
        for (int layer = 0; layer < layers.size(); ++layer) {
            // The position in the chart's series list is the layer number: 0 holds the word
            // counts, 1 the wrong answers.
            const auto* series = qobject_cast<QStackedBarSeries*>(layers[layer]);
            for (QBarSet* set : series->barSets()) {
                for (int i = 0; i < set->count(); ++i) {
                    // Index i picks both the value and its category, so positions without a bar
                    // show up as 0 and are skipped. On Day2 stage 2 has no wrong answers, which
                    // leaves five bars instead of six.
                    if (set->at(i) != 0)
                        bars.append({set->label(), axis->at(i), layer, set->at(i)});
                }
            }
        }
        return bars;
    }

    // The lines of a stage's list as "input | richtig", sorted.
    QStringList listLines(int stage)
    {
        // The byte array made from the name lives until the end of this statement, long enough for
        // the lookup.
        const auto* list =
            child<QTableWidget>(QStringLiteral("LViewStufe%1").arg(stage).toLatin1());
        QStringList lines;
        for (int row = 0; row < list->rowCount(); ++row)
            lines.append(list->item(row, 0)->text() + QStringLiteral(" | ") +
                         list->item(row, 1)->text());
        // Sorted so that tests don't depend on the order of the rows. A word without an entry
        // leaves the right side empty, as in "xyz | ".
        lines.sort();
        return lines;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("statwindow"));
        Fixture::load(*m_db);
        m_conn = std::make_unique<Database>();
        m_conn->setParams(m_db->params());
        m_messages = std::make_unique<RecordingMessages>();
        // Created without a parent, so the unique_ptr is its only owner. No pupil is set yet;
        // open() fills the session later and the window picks it up when shown.
        m_window = std::make_unique<TfrmZorvUserStatistic>(*m_conn, m_session, nullptr);
    }

    void cleanupTestCase()
    {
        // The window goes first, while the message recorder, session and connection still exist.
        // Connection and database are left to the destructor.
        m_window.reset();
        m_messages.reset();
    }

    void opensWithTodaysEvaluation()
    {
        // Leftovers of an earlier opening.
        m_window->show();
        // Each value differs from what an opening must leave behind: three rows against none, the
        // second tab against the first, past dates against today. A reset that was skipped would
        // therefore fail a check below.
        child<QTableWidget>("LViewStufe2")->setRowCount(3);
        child<QTabWidget>("pcStatistics")->setCurrentIndex(1);
        picker("JvdtPickerStart")->setDate(Day1);
        picker("JvDtPickerEnd")->setDate(Day7);
        evaluateDay(Day1);

        open(Pupil, QStringLiteral("Lena"), QStringLiteral("Fischer"));

        QCOMPARE(m_window->windowTitle(), QStringLiteral("Statistik"));
        QCOMPARE(m_window->size(), QSize(873, 577));
        QCOMPARE(child<QLabel>("lblCurrentUser")->text(), QStringLiteral("Lena Fischer"));
        const QDate today = QDate::currentDate();
        QCOMPARE(picker("jvdtPickerToday")->date(), today);
        QCOMPARE(picker("JvdtPickerStart")->date(), today);
        QCOMPARE(picker("JvDtPickerEnd")->date(), today);
        for (int stage = 1; stage <= 3; ++stage)
            QVERIFY(listLines(stage).isEmpty());
        auto* tabs = child<QTabWidget>("pcStatistics");
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tsMain"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Tagesstatistik"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Wörter"));
        // Today: 5 words and one wrong answer in stage 1.
        QCOMPARE(shownPoints(), dayPoints(5, 1, 0, 0));
        // Nothing was clicked since open(), so a full bar shows that the opening ran the
        // evaluation by itself.
        QCOMPARE(child<QProgressBar>("ProgressBar2")->value(), 100);
        QVERIFY(m_messages->shown.isEmpty());

        auto* band = child<GradientBand>("JvGradient1");
        QCOMPARE(band->height(), 33);
        QCOMPARE(band->startColour(), QColor(1, 70, 126));
        QCOMPARE(band->endColour(), QColor(106, 160, 227));
        QCOMPARE(band->steps(), 300);
        QCOMPARE(child<QLabel>("lblTitle")->text(), QStringLiteral("S T A T I S T I K"));
    }

    void chartOfDay()
    {
        // Day2 covers the most cases at once: two exercises under one login, a stage without wrong
        // answers, and different counts in the other two.
        open(Pupil, QStringLiteral("Lena"), QStringLiteral("Fischer"));
        evaluateDay(Day2);

        const QList<BarChart::Series>& series = chart()->series();
        QCOMPARE(series.size(), 3);
        QCOMPARE(series[0].title, QStringLiteral("Stufe 1"));
        QCOMPARE(series[1].title, QStringLiteral("Stufe 2"));
        QCOMPARE(series[2].title, QStringLiteral("Stufe 3"));
        QCOMPARE(series[0].colour, QColor(0, 64, 128));
        QCOMPARE(series[1].colour, QColor(Qt::red));
        QCOMPARE(series[2].colour, QColor(Qt::yellow));
        // 10 + 4 words of the login's two exercises; its wrong answers counted once.
        QCOMPARE(shownPoints(), dayPoints(14, 2, 0, 4));
        QCOMPARE(chart()->title(), QString());
        QCOMPARE(chart()->leftAxisTitle(),
                 QStringLiteral("Anzahl bearbeitete Wörter/ davon falsch geschrieben"));
        QCOMPARE(chart()->bottomAxisTitle(), QStringLiteral("Datum"));

        // What QtCharts draws: one group per x position, the first point's bar and the
        // second's side by side; a value of 0 is no bar.
        QList<Bar> expected{{"Stufe 1", "0", 0, 14},
                            {"Stufe 2", "5", 0, 14},
                            {"Stufe 3", "10", 0, 14},
                            {"Stufe 1", "0", 1, 2},
                            {"Stufe 3", "10", 1, 4}};
        QCOMPARE(drawnBars(), expected);
        QChart* drawn = chart()->chart();
        // The legend names each stage once; it settles when the chart is laid out.
        const auto legend = [drawn] {
            QStringList labels;
            for (QLegendMarker* marker : drawn->legend()->markers()) {
                // Stage titles occur in both layers, so a title could have two markers. Only the
                // visible ones count, which is how a duplicate in the legend would be noticed.
                if (marker->isVisible())
                    labels.append(marker->label());
            }
            return labels;
        };
        QTRY_COMPARE(legend(), (QStringList{"Stufe 1", "Stufe 2", "Stufe 3"}));
        const auto* firstLayer = qobject_cast<QStackedBarSeries*>(drawn->series().at(0));
        for (int s = 0; s < 3; ++s) {
            // gradient() is null for a plain brush, so it is checked before its stops are read.
            // The stage's own colour has to be the last stop; the other stops are left open.
            const QGradient* gradient = firstLayer->barSets().at(s)->brush().gradient();
            QVERIFY(gradient);
            QCOMPARE(gradient->stops().last().second, series[s].colour);
        }
        QVERIFY(firstLayer->isLabelsVisible());
        const auto* values = qobject_cast<QValueAxis*>(drawn->axes(Qt::Vertical).value(0));
        QCOMPARE(values->titleText(), chart()->leftAxisTitle());
        QCOMPARE(values->labelFormat(), QStringLiteral("%.0f"));
        // Strictly greater, so the tallest bar, 14, ends below the top of the axis.
        QVERIFY(values->max() > 14);
    }

    // Four different reasons for a day to have no words. Day5 is the sharpest: it has 10 words and
    // a wrong answer, but its exercise is not done.
    void emptyDays_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::newRow("edit_words 0") << Day3;
        QTest::newRow("edit_words NULL") << Day4;
        QTest::newRow("no done row") << Day5;
        QTest::newRow("no rows") << QDate(2024, 3, 5);
    }

    void emptyDays()
    {
        QFETCH(QDate, day);
        open(Pupil, QStringLiteral("Lena"), QStringLiteral("Fischer"));
        // Draws a filled chart first; otherwise an evaluation that left the old points in place
        // would go unnoticed.
        evaluateDay(Day1);
        QCOMPARE(shownPoints(), dayPoints(10, 3, 1, 0));

        evaluateDay(day);
        // The three stages remain as series, but without points. This differs from dayPoints(0, 0,
        // 0), which would have two zero points per stage.
        QCOMPARE(shownPoints(), (Points{{}, {}, {}}));
        QVERIFY(drawnBars().isEmpty());
        QCOMPARE(child<QProgressBar>("ProgressBar2")->value(), 100);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void arrows_data()
    {
        // Image1 is the left arrow and Image3 the right one. `words` is the count expected on the
        // day reached, and an empty message means that none may appear.
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("words");
        QTest::addColumn<QString>("message");

        const QDate today = QDate::currentDate();
        QTest::newRow("left to the previous day") << Day2 << "Image1" << Day1 << 10 << QString();
        // Day5 (not done), Day4 (NULL) and Day3 (0 words) are no practice days.
        QTest::newRow("left skips days without words")
            << Day6 << "Image1" << Day2 << 14 << QString();
        // At either end the day stays where it is, its chart is still shown, and the message is
        // the only difference.
        QTest::newRow("left on the earliest day") << Day1 << "Image1" << Day1 << 10 << NoEarlier;
        // Day6, Day7 and today follow Day2: the arrow goes straight to today.
        QTest::newRow("right jumps to the latest day")
            << Day2 << "Image3" << today << 5 << QString();
        QTest::newRow("right on the latest day") << today << "Image3" << today << 5 << NoLater;
        // The other pupil's later day does not count.
        QTest::newRow("left from the latest day") << today << "Image1" << Day7 << 8 << QString();
    }

    void arrows()
    {
        QFETCH(QDate, from);
        QFETCH(QString, arrow);
        QFETCH(QDate, to);
        QFETCH(int, words);
        QFETCH(QString, message);

        open(Pupil, QStringLiteral("Lena"), QStringLiteral("Fischer"));
        evaluateDay(from);
        // Drops anything recorded by opening and evaluating, so that the comparison below sees the
        // arrow's message alone.
        m_messages->clear();
        click(arrow.toLatin1());

        QCOMPARE(picker("jvdtPickerToday")->date(), to);
        // The day reached (or kept) is evaluated.
        QCOMPARE(shownPoints().at(0).value(0), QPointF(0, words));
        QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // first() must not be called on an empty list, so the kind is checked only where a message
        // is expected.
        if (!message.isEmpty())
            QCOMPARE(m_messages->shown.first().kind, MessageKind::Plain);
    }

    void demonstrationDay()
    {
        open(Demo, QStringLiteral("Demo"), QStringLiteral("Schüler"), true);
        QCOMPARE(m_messages->texts(),
                 QStringList{QStringLiteral("Bei der Demo ist die Auswertung beispielhaft.")});
        QCOMPARE(m_messages->shown.first().kind, MessageKind::Plain);
        QCOMPARE(picker("jvdtPickerToday")->date(), DemoDay);
        QCOMPARE(shownPoints(), dayPoints(4, 1, 2, 1));

        // Whatever day is picked or reached, the evaluation shows the example day.
        evaluateDay(QDate::currentDate());
        QCOMPARE(picker("jvdtPickerToday")->date(), DemoDay);
        QCOMPARE(shownPoints(), dayPoints(4, 1, 2, 1));
        m_messages->clear();
        // The account has a single practice day, so the right arrow finds nothing later and the
        // example day stays.
        click("Image3");
        QCOMPARE(m_messages->texts(), QStringList{NoLater});
        QCOMPARE(picker("jvdtPickerToday")->date(), DemoDay);

        child<QTabWidget>("pcStatistics")->setCurrentIndex(1);
        picker("JvdtPickerStart")->setDate(Day1);
        picker("JvDtPickerEnd")->setDate(Day7);
        click("BtnStatistikWords");
        // The chosen range of Day1 to Day7 is replaced by the example day at both ends; the
        // account has no rows in that range, so the lists would otherwise be empty.
        QCOMPARE(picker("JvdtPickerStart")->date(), DemoDay);
        QCOMPARE(picker("JvDtPickerEnd")->date(), DemoDay);
        QCOMPARE(listLines(1), QStringList{"hose | house"});
        // "gaden" was entered twice, so the chart counts 2 for stage 2 while the list shows it
        // once.
        QCOMPARE(listLines(2), QStringList{"gaden | garden"});
        QCOMPARE(listLines(3), QStringList{"mause | mouse"});

        // Every opening repeats the note.
        open(Demo, QStringLiteral("Demo"), QStringLiteral("Schüler"), true);
        QCOMPARE(m_messages->texts(),
                 QStringList{QStringLiteral("Bei der Demo ist die Auswertung beispielhaft.")});
    }

    void wordListsOfRange()
    {
        open(Pupil, QStringLiteral("Lena"), QStringLiteral("Fischer"));
        child<QTabWidget>("pcStatistics")->setCurrentIndex(1);
        picker("JvdtPickerStart")->setDate(Day1);
        picker("JvDtPickerEnd")->setDate(Day7);
        click("BtnStatistikWords");

        // "hause" was typed twice on Day1 and again on Day2 yet makes one line. The other pupil's
        // "fremd" under login 10 is missing.
        QCOMPARE(listLines(1), (QStringList{"gardn | garden", "hause | house", "mose | mouse"}));
        QCOMPARE(listLines(2), (QStringList{"gardenn | garden", "housse | house", "xyz | "}));
        // Markup is listed as typed.
        QStringList stage3{"hous | house", "hous | mouse", "mose | mouse",
                           QString::fromUtf8(Markup) + " | garden"};
        // Sorted the same way as listLines(), which moves the markup line to the front because "<"
        // comes before the letters.
        stage3.sort();
        QCOMPARE(listLines(3), stage3);
        QCOMPARE(child<QProgressBar>("ProgressBar1")->value(), 100);
        QVERIFY(m_messages->shown.isEmpty());

        auto* list = child<QTableWidget>("LViewStufe2");
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("Stufe 2"));
        QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("richtig"));
        // Needs at least one row, so it has to come before the reversed range below, which empties
        // the lists.
        QVERIFY(list->item(0, 1)->textAlignment() & Qt::AlignRight);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);

        // A reversed range empties the lists and raises no message.
        picker("JvdtPickerStart")->setDate(Day7);
        picker("JvDtPickerEnd")->setDate(Day1);
        click("BtnStatistikWords");
        for (int stage = 1; stage <= 3; ++stage)
            QVERIFY(listLines(stage).isEmpty());
        QCOMPARE(child<QProgressBar>("ProgressBar1")->value(), 100);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void databaseErrorIsReported()
    {
        open(Pupil, QStringLiteral("Lena"), QStringLiteral("Fischer"));
        // Gives the chart points to lose, so that the empty chart at the end proves they were
        // cleared.
        evaluateDay(Day1);
        QCOMPARE(shownPoints(), dayPoints(10, 3, 1, 0));

        const ConnectionParams good = m_conn->params();
        ConnectionParams lost = good;
        lost.database = QStringLiteral("lt_no_such_database");
        m_conn->setParams(lost);
        // Closing drops the open connection, so the next query has to connect with the changed
        // parameters. Without it the click could still be answered over the old connection.
        m_conn->close();
        click("btnGetTagesStat");
        // Restored before the checks, because a failing QCOMPARE leaves the function at once and
        // the connection is shared by the whole class.
        m_conn->setParams(good);
        m_conn->close();

        // One failed evaluation gives exactly one message, not one for each stage.
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.first().kind, MessageKind::Error);
        // The points were cleared before the query failed.
        QCOMPARE(shownPoints(), (Points{{}, {}, {}}));
    }
};

// Supplies the QApplication that the widgets need. The moc file is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(StatisticsWindowTest)
#include "test_statistics_window.moc"
