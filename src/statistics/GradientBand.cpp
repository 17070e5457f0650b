/*
 * Paints a gradient as solid vertical stripes: the setters store the colours and step count and
 * request a repaint, which mixes one colour per stripe.
 */
#include "statistics/GradientBand.h"

#include <QPainter>

GradientBand::GradientBand(QWidget* parent) : QWidget(parent) {}

void GradientBand::setColours(const QColor& start, const QColor& end)
{
    m_start = start;
    m_end = end;
    update();
}

void GradientBand::setSteps(int steps)
{
    m_steps = std::max(1, steps);
    update();
}

QColor GradientBand::stepColour(const QColor& start, const QColor& end, int i, int steps)
{
    // A single step would make the divisor steps - 1 below zero.
    if (steps <= 1)
        return start;
    const auto mix = [&](int a, int b) { return a + (b - a) * i / (steps - 1); };
    return QColor(mix(start.red(), end.red()), mix(start.green(), end.green()),
                  mix(start.blue(), end.blue()));
}

void GradientBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    for (int i = 0; i < m_steps; ++i) {
        // Each step covers its share of the width; the last one reaches the right edge.
        const int left = w * i / m_steps;
        // Neighbouring steps share an edge, so rounding leaves no gaps: width 10 in 4 steps gives
        // edges 0, 2, 5, 7, 10. With more steps than pixels, some are empty and skipped.
        const int right = w * (i + 1) / m_steps;
        if (right > left)
            painter.fillRect(left, 0, right - left, height(),
                             stepColour(m_start, m_end, i, m_steps));
    }
}
