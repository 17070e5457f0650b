#pragma once

#include <QColor>
#include <QWidget>

// A band filled from left to right with a colour gradient drawn in a fixed number of
// even steps; the window's header lies on it.
class GradientBand : public QWidget
{
    Q_OBJECT
public:
    explicit GradientBand(QWidget* parent = nullptr);

    void setColours(const QColor& start, const QColor& end);
    void setSteps(int steps);
    QColor startColour() const { return m_start; }
    QColor endColour() const { return m_end; }
    int steps() const { return m_steps; }

    // The colour of step i of steps (0 = start colour, steps - 1 = end colour).
    static QColor stepColour(const QColor& start, const QColor& end, int i, int steps);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_start = Qt::black;
    QColor m_end = Qt::white;
    int m_steps = 100;
};
