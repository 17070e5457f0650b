// The one wait module: both policies end at their deadline with the timers running,
// and while actions are held back, typing goes on until the first action is held,
// clicks, Enter, the keys on buttons and every key after them come afterwards, in
// their order, and a box opened meanwhile is answered.
#include "core/HeldActions.h"
#include "core/Wait.h"
#include "support/LoopGaps.h"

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
        // How late this machine lets a turn of the loop come right now.
        const qint64 slack = unheldGapBoundMs(idleLoopGapMs(500));
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!waitUntil(QDeadlineTimer(400), policy, [] { return false; }));
        QVERIFY(clock.elapsed() >= 400);
        QVERIFY2(clock.elapsed() < 400 + slack, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(ticks >= 10);
        // A condition that comes true ends the wait early.
        clock.restart();
        QVERIFY(waitUntil(QDeadlineTimer(5000), policy, [&] { return ticks >= 15; }));
        QVERIFY2(clock.elapsed() < 5000 - slack, qPrintable(QString::number(clock.elapsed())));
    }

    // What the pupil does while actions are held: typing goes on until the first
    // action is held; that action and everything after it come once the hold ends,
    // in their order. Steps: letters typed into the field, "enter" in the field,
    // "click1"/"click2" on the buttons, "space1" on the first button.
    void heldActionsComeAfterwards_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("startOver"); // the field starts over at its Enter
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("after");
        QTest::newRow("letters in a field") << "ab" << false << "field:ab"
                                            << "field:ab";
        QTest::newRow("Enter in a field") << "enter" << false << ""
                                          << "enter()";
        QTest::newRow("click on a button") << "click1" << false << ""
                                           << "first()";
        QTest::newRow("Space on a button") << "space1" << false << ""
                                           << "first()";
        QTest::newRow("two clicks keep their order") << "click1 click2" << false << ""
                                                     << "first() second()";
        QTest::newRow("letters after a held Enter land after it")
            << "ab enter cd" << false << "field:ab"
            << "enter(ab) field:abcd";
        QTest::newRow("letters after a held click land after it") << "click1 cd" << false << ""
                                                                  << "first() field:cd";
        QTest::newRow("Enter, letters, Enter: each Enter sees its letters")
            << "a enter b enter c" << false << "field:a"
            << "enter(a) enter(ab) field:abc";
        QTest::newRow("what waited for a field that starts over is dropped")
            << "ab enter cd" << true << "field:ab"
            << "enter(ab) field:ab";
    }

    void heldActionsComeAfterwards()
    {
        QFETCH(QString, steps);
        QFETCH(bool, startOver);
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
        // Each action notes what the field held when it acted.
        QStringList done;
        const auto note = [&](const QString& what) {
            done << QStringLiteral("%1(%2)").arg(what, field->text());
        };
        connect(field, &QLineEdit::returnPressed, [&] {
            note(QStringLiteral("enter"));
            if (startOver)
                HeldActions::startOver(field);
        });
        connect(first, &QPushButton::clicked, [&] { note(QStringLiteral("first")); });
        connect(second, &QPushButton::clicked, [&] { note(QStringLiteral("second")); });
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto seen = [&] {
            QStringList all = done;
            if (!field->text().isEmpty())
                all.append(QStringLiteral("field:") + field->text());
            return all.join(u' ');
        };

        int heldWhile = -1;
        {
            HeldActions held;
            for (const QString& step : steps.split(u' ')) {
                if (step == u"enter") {
                    QTest::keyClick(field, Qt::Key_Return);
                } else if (step == u"click1") {
                    QTest::mouseClick(first, Qt::LeftButton);
                } else if (step == u"click2") {
                    QTest::mouseClick(second, Qt::LeftButton);
                } else if (step == u"space1") {
                    first->setFocus();
                    QTest::keyClick(first, Qt::Key_Space);
                } else {
                    QTest::keyClicks(field, step);
                }
            }
            waitUntil(QDeadlineTimer(100), WaitPolicy::PaintingAndInput);
            QCOMPARE(seen(), during);
            heldWhile = HeldActions::waiting();
        }
        QCOMPARE(heldWhile > 0, during != after);
        QTRY_COMPARE(seen(), after);
        QCOMPARE(HeldActions::waiting(), 0);
    }

    // What the pupil does after the hold ended but before what it held has been
    // delivered waits behind it.
    void actionsAfterTheHoldWaitForTheHeldOnes()
    {
        QLineEdit field;
        QStringList done;
        connect(&field, &QLineEdit::returnPressed, [&] { done << field.text(); });
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        {
            HeldActions held;
            QTest::keyClicks(&field, QStringLiteral("ab"));
            QTest::keyClick(&field, Qt::Key_Return);
        }
        // The hold has ended; its Enter has not been delivered yet.
        QTest::keyClicks(&field, QStringLiteral("cd"));
        QCOMPARE(field.text(), QStringLiteral("ab"));
        QTRY_COMPARE(field.text(), QStringLiteral("abcd"));
        QCOMPARE(done, QStringList{QStringLiteral("ab")});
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
