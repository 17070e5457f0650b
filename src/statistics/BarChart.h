#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class QAbstractSeries;
class QChart;
class QGraphicsSimpleTextItem;
class QChartView;
class QBarCategoryAxis;
class QValueAxis;

// A bar chart of a few titled, coloured series whose points (x position, value) are
// handed in by the caller. The series and points are kept here as plain data; how
// they are drawn is this class's business alone (QtCharts at present), so the
// window never touches the charting library.
//
// Drawing: every distinct x position is one group of bars. The k-th point of a series
// at an x position is the k-th bar of that group, in the series' colour with a
// gradient; later bars are drawn in a darker shade so they stand apart. Series are
// meant to keep to x positions of their own (bars of two series at one position would
// stack). Each bar carries its value as a whole number, 0 included; the left axis
// shows whole numbers with thousands grouping. The chart library is started only
// when the chart is first shown or read.
class BarChart : public QWidget
{
    Q_OBJECT
public:
    struct Series
    {
        QString title;
        QColor colour;
        QList<QPointF> points; // x position, value; in the order added
    };

    explicit BarChart(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setAxisTitles(const QString& left, const QString& bottom);
    QString leftAxisTitle() const;
    QString bottomAxisTitle() const;

    // Adds an empty series and returns its index.
    int addSeries(const QString& title, const QColor& colour);
    // Replaces the points of every series at once (one list per series, in the order
    // the series were added; missing lists leave their series empty) and draws once.
    void setPoints(const QList<QList<QPointF>>& pointsPerSeries);
    // Removes every point; the series stay.
    void clearPoints();

    const QList<Series>& series() const { return m_series; }

    // The drawn chart, for reading what is on screen (built on first use).
    QChart* chart() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void redraw();
    void placeZeroLabels();

    struct ZeroPoint
    {
        QAbstractSeries* layer;
        double x; // on the category axis, the layer's offset included
    };
    QList<ZeroPoint> m_zeroPoints;
    QList<QGraphicsSimpleTextItem*> m_zeroLabels;

    QString m_title;
    QString m_leftTitle;
    QString m_bottomTitle;

    QList<Series> m_series;
    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QBarCategoryAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
};
