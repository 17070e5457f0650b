#pragma once

#include <QRandomGenerator>

// The pauses before trying again: each step twice the one before, up to the longest,
// and each pause a random part of its step (half to all of it), so that many clients
// that failed together do not come back together.
class Backoff
{
public:
    Backoff(int firstMs, int longestMs) : m_first(firstMs), m_longest(longestMs), m_step(firstMs) {}

    // The next pause in milliseconds.
    int next()
    {
        const int half = m_step / 2;
        const int pause = half + int(QRandomGenerator::global()->bounded(m_step - half + 1));
        m_step = qMin(m_step * 2, m_longest);
        return pause;
    }
    // The pause the next call gives at most.
    int upcomingMostMs() const { return m_step; }
    void reset() { m_step = m_first; }

private:
    int m_first;
    int m_longest;
    int m_step;
};
