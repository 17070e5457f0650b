// The one wait module: both policies end at their deadline with the timers running,
// and while actions are held back, typing goes on, clicks, Enter and the keys on
// buttons come afterwards, in their order, and a box opened meanwhile is answered.
#include "core/HeldActions.h"
#include "core/Wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

class WaitTest : public QObject
{
    Q_OBJECT

private slots:
    void waitsRunTimersAndEndAtTheDeadline_data()
    {
        QTest::addColumn<WaitPolicy>("policy");
        QTest::newRow("painting only") << WaitPolicy::PaintingOnly;
        QTest::newRow("painting and input") << WaitPolicy::PaintingAndInput;
    }

    void waitsRunTimersAndEndAtTheDeadline()
    {
        QFETCH(WaitPolicy, policy);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!waitUntil(QDeadlineTimer(400), policy, [] { return false; }));
        QVERIFY(clock.elapsed() >= 400);
        QVERIFY2(clock.elapsed() < 600, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(ticks >= 10);
        // A condition that comes true ends the wait early.
        clock.restart();
        QVERIFY(waitUntil(QDeadlineTimer(5000), policy, [&] { return ticks >= 15; }));
        QVERIFY(clock.elapsed() < 1000);
    }

    // What the pupil does while actions are held: some goes through at once, the
    // rest comes once the hold ends.
    void heldActionsComeAfterwards_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("after");
        QTest::newRow("letters in a field") << "type"
                                            << "field:ab"
                                            << "field:ab";
        QTest::newRow("Enter in a field") << "enter"
                                          << ""
                                          << "enter";
        QTest::newRow("click on a button") << "click"
                                           << ""
                                           << "first";
        QTest::newRow("Space on a button") << "space"
                                           << ""
                                           << "first";
        QTest::newRow("two clicks keep their order") << "two clicks"
                                                     << ""
                                                     << "first second";
    }

    void heldActionsComeAfterwards()
    {
        QFETCH(QString, action);
        QFETCH(QString, during);
        QFETCH(QString, after);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit;
        auto* first = new QPushButton(QStringLiteral("eins"));
        auto* second = new QPushButton(QStringLiteral("zwei"));
        layout->addWidget(field);
        layout->addWidget(first);
        layout->addWidget(second);
        QStringList done;
        connect(field, &QLineEdit::returnPressed, [&] { done << QStringLiteral("enter"); });
        connect(first, &QPushButton::clicked, [&] { done << QStringLiteral("first"); });
        connect(second, &QPushButton::clicked, [&] { done << QStringLiteral("second"); });
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto seen = [&] {
            QStringList all = done;
            if (!field->text().isEmpty())
                all.prepend(QStringLiteral("field:") + field->text());
            return all.join(u' ');
        };

        int heldWhile = -1;
        {
            HeldActions held;
            if (action == u"type") {
                QTest::keyClicks(field, QStringLiteral("ab"));
            } else if (action == u"enter") {
                QTest::keyClick(field, Qt::Key_Return);
            } else if (action == u"click") {
                QTest::mouseClick(first, Qt::LeftButton);
            } else if (action == u"space") {
                first->setFocus();
                QTest::keyClick(first, Qt::Key_Space);
            } else {
                QTest::mouseClick(first, Qt::LeftButton);
                QTest::mouseClick(second, Qt::LeftButton);
            }
            waitUntil(QDeadlineTimer(100), WaitPolicy::PaintingAndInput);
            QCOMPARE(seen(), during);
            heldWhile = HeldActions::waiting();
        }
        QCOMPARE(heldWhile > 0, during != after);
        QTRY_COMPARE(seen(), after);
        QCOMPARE(HeldActions::waiting(), 0);
    }

    // A message box opened while actions are held (the start-up's connection, a
    // statement) is answered at once: it runs a loop of its own.
    void aBoxOpenedMeanwhileTakesItsClicks()
    {
        HeldActions held;
        QMessageBox box(QMessageBox::Information, QStringLiteral("Lingotak"),
                        QStringLiteral("Hinweis"), QMessageBox::Ok);
        QTimer::singleShot(
            50, &box, [&box] { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
        QTimer::singleShot(3000, &box, [&box] { box.done(-1); });
        QCOMPARE(box.exec(), int(QMessageBox::Ok));
        QCOMPARE(HeldActions::waiting(), 0);
    }
};

QTEST_MAIN(WaitTest)
#include "test_wait.moc"
