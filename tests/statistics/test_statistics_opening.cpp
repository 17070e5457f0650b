// The statistics picture of the real main window opens the statistics window modally
// with the logged-in pupil's day, and every opening starts afresh.
#include "StatisticsFixture.h"
#include "shell/Startup.h"
#include "shell/TfrmZorvUserMain.h"
#include "statistics/BarChart.h"
#include "statistics/TfrmZorvUserStatistic.h"
#include "support/MainControls.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <QDateEdit>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Fixture;

// Clicks the picture and inspects the statistics window while it is open. The click returns only
// after the window has closed, so the inspection runs from a timer armed beforehand and leaves its
// findings in local variables for the checks afterwards.
class StatisticsOpeningTest : public QObject
{
    Q_OBJECT

private slots:
    void pictureOpensWindowModally()
    {
        TestDatabase db(QStringLiteral("statopen"));
        Fixture::load(db);
        RecordingMessages messages;
        QTemporaryDir markers;
        Startup startup(markers.path());
        TfrmZorvUserMain& main = startup.mainWindow();
        main.setRunFormShowOnFirstShow(false);
        main.ctx.ZConn.setParams(db.params());
        Session& session = main.ctx.session;
        session.usr_data_id = Pupil;
        main.ctx.ZConn.setClaim(db.claimFor(Pupil));
        session.strCurrentUser = QStringLiteral("Lena");
        session.strCurrentUserName = QStringLiteral("Fischer");
        main.show();
        MainControls(main).GrpBoxStatistik->show();

        // The window exists before it is first opened, so these pointers serve both openings.
        auto* day = frmZorvUserStatistic->findChild<QDateEdit*>(QStringLiteral("jvdtPickerToday"));
        auto* chart = frmZorvUserStatistic->findChild<BarChart*>(QStringLiteral("chartUmsatz"));
        bool wasModal = false;
        QString shownName;
        QDate shownDay;
        QList<QPointF> stage1;
        // Looks once the window is up and its statements have answered: a slow answer
        // lets timers run inside the statement's wait.
        QTimer look;
        // Has to run before the click. The disconnect removes the handler of the previous opening;
        // otherwise the second round would run two handlers on each timeout.
        const auto lookThenClose = [&] {
            look.disconnect();
            connect(&look, &QTimer::timeout, frmZorvUserStatistic, [&] {
                if (!frmZorvUserStatistic->isVisible() || main.ctx.ZConn.isBusy())
                    return;
                // Stopped first, so that no further timeout repeats the inspection while the
                // window is closing.
                look.stop();
                wasModal = frmZorvUserStatistic->isVisible() && frmZorvUserStatistic->isModal();
                shownName =
                    frmZorvUserStatistic->findChild<QLabel*>(QStringLiteral("lblCurrentUser"))
                        ->text();
                shownDay = day->date();
                // Copied before the window closes. Index 0 is stage 1, with the word count as its
                // first point and the wrong answers as its second.
                stage1 = chart->series().at(0).points;
                // Leave another day behind; the next opening starts from today again.
                day->setDate(Day1);
                frmZorvUserStatistic->reject();
            });
            // An interval of 0 fires whenever the event loop has nothing else to do, so the
            // handler keeps polling until the window is visible and the connection idle.
            look.start(0);
        };

        for (int opening = 0; opening < 2; ++opening) {
            lookThenClose();
            QTest::mouseClick(MainControls(main).AdvGDIPPicture1, Qt::LeftButton);
            QVERIFY(wasModal);
            QCOMPARE(shownName, QStringLiteral("Lena Fischer"));
            QCOMPARE(shownDay, QDate::currentDate());
            // Today's login has 5 words and one wrong answer. Had the second opening kept Day1,
            // the points would be 10 and 3.
            QCOMPARE(stage1, (QList<QPointF>{{0, 5}, {0, 1}}));
        }
        QVERIFY(messages.shown.isEmpty());
    }
};

QTEST_MAIN(StatisticsOpeningTest)
#include "test_statistics_opening.moc"
