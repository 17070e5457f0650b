/*
 * A 20 ms timer restarts a clock at each tick and keeps the longest reading.
 */
#include "support/LoopGaps.h"

#include <QTest>

LoopGaps::LoopGaps()
{
    m_timer.setInterval(20);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this,
                     [this] { m_longest = qMax(m_longest, m_since.restart()); });
    m_since.start();
    m_timer.start();
}

qint64 LoopGaps::longestMs() const
{
    return qMax(m_longest, m_since.elapsed());
}

qint64 idleLoopGapMs(int ms)
{
    LoopGaps gaps;
    QTest::qWait(ms);
    return gaps.longestMs();
}

qint64 unheldGapBoundMs(qint64 idleGapMs)
{
    // An idle gap of 30 ms gives a bound of 160 ms.
    return 2 * idleGapMs + 100;
}
