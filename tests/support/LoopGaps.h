#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest pause between two ticks of a 20 ms timer while it lives: how long the
// event loop of this thread went without a turn.
class LoopGaps : public QObject
{
public:
    LoopGaps();
    qint64 longestMs() const;

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// The longest gap of this thread's event loop while it does nothing but wait, over
// ms: what the machine's load alone costs the loop right now. A test of whether a
// wait holds the window sets its bound from this baseline, not from a fixed number.
qint64 idleLoopGapMs(int ms = 2000);

// The longest gap a loop that nothing holds may show on this machine now: twice the
// idle baseline, and 100 ms for the work the test itself does between two ticks.
qint64 unheldGapBoundMs(qint64 idleGapMs);
