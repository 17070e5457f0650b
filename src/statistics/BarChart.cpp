#include "statistics/BarChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLinearGradient>
#include <QLocale>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// Whole-number tick step (1, 2, 5, 10, 20, 50, ...) that divides 0..top into at most
// eight intervals.
double tickStep(double top)
{
    for (double power = 1;; power *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            if (top / (power * factor) <= 8)
                return power * factor;
        }
    }
}

// The value of the layer-th point of the series at x, or 0 when it has none there.
double layerValue(const BarChart::Series& series, double x, int layer)
{
    int seen = 0;
    for (const QPointF& point : series.points) {
        if (point.x() == x && seen++ == layer)
            return point.y();
    }
    return 0;
}

QBrush barBrush(const QColor& colour)
{
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, colour.lighter(150));
    gradient.setColorAt(1, colour);
    return gradient;
}

} // namespace

BarChart::BarChart(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void BarChart::showEvent(QShowEvent* event)
{
    build();
    QWidget::showEvent(event);
}

QChart* BarChart::chart() const
{
    const_cast<BarChart*>(this)->build();
    return m_chart;
}

// The chart library starts when the chart is first shown (or read), not with the
// window at program start: until then only the plain data is kept.
void BarChart::build()
{
    if (m_chart)
        return;
    m_chart = new QChart;
    m_chart->setTitle(QString());
    m_chart->legend()->setVisible(true);
    m_chart->legend()->setAlignment(Qt::AlignRight);
    // Axis labels and bar values as German whole numbers ("1.250").
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(QLocale(QLocale::German, QLocale::Germany));

    QFont axisTitleFont = font();
    axisTitleFont.setPointSize(8);
    axisTitleFont.setBold(true);

    m_axisX = new QBarCategoryAxis;
    // The categories stand for x positions, which mean nothing to the reader: the axis
    // keeps its place but shows no labels.
    m_axisX->setLabelsColor(Qt::transparent);
    m_axisX->setTitleFont(axisTitleFont);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);

    m_axisY = new QValueAxis;
    m_axisY->setLabelFormat(QStringLiteral("%.0f"));
    m_axisY->setTickType(QValueAxis::TicksDynamic);
    m_axisY->setTickAnchor(0);
    m_axisY->setTitleFont(axisTitleFont);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);

    m_chart->setTitle(m_title);
    m_axisY->setTitleText(m_leftTitle);
    m_axisX->setTitleText(m_bottomTitle);

    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    layout()->addWidget(m_view);
    connect(m_chart, &QChart::plotAreaChanged, this, &BarChart::placeZeroLabels);

    redraw();
}

void BarChart::setTitle(const QString& title)
{
    m_title = title;
    if (m_chart)
        m_chart->setTitle(title);
}

QString BarChart::title() const
{
    return m_title;
}

void BarChart::setAxisTitles(const QString& left, const QString& bottom)
{
    m_leftTitle = left;
    m_bottomTitle = bottom;
    if (m_chart) {
        m_axisY->setTitleText(left);
        m_axisX->setTitleText(bottom);
    }
}

QString BarChart::leftAxisTitle() const
{
    return m_leftTitle;
}

QString BarChart::bottomAxisTitle() const
{
    return m_bottomTitle;
}

int BarChart::addSeries(const QString& title, const QColor& colour)
{
    m_series.append({title, colour, {}});
    redraw();
    return int(m_series.size()) - 1;
}

void BarChart::setPoints(const QList<QList<QPointF>>& pointsPerSeries)
{
    for (qsizetype i = 0; i < m_series.size(); ++i)
        m_series[i].points = pointsPerSeries.value(i);
    redraw();
}

void BarChart::clearPoints()
{
    for (Series& s : m_series)
        s.points.clear();
    redraw();
}

// Rebuilds the drawn series from the data. One stacked bar series per layer (the
// k-th point of each series at an x position): in a group only the series that has
// points there gives a non-zero value, so its bar stands alone and the zero bars of
// the other series are neither drawn nor labelled. The layers stand side by side.
void BarChart::redraw()
{
    if (!m_chart)
        return; // drawn when built
    m_chart->removeAllSeries();
    qDeleteAll(m_zeroLabels);
    m_zeroLabels.clear();
    m_zeroPoints.clear();

    QList<double> positions;
    int layers = 1;
    for (const Series& s : m_series) {
        for (const QPointF& point : s.points) {
            if (!positions.contains(point.x()))
                positions.append(point.x());
            const auto atX = std::count_if(s.points.begin(), s.points.end(),
                                           [&](const QPointF& p) { return p.x() == point.x(); });
            layers = std::max(layers, int(atX));
        }
    }
    std::sort(positions.begin(), positions.end());
    QStringList categories;
    for (double x : positions)
        categories.append(QString::number(x));
    m_axisX->clear();
    m_axisX->append(categories);

    double top = 0;
    for (int layer = 0; layer < layers; ++layer) {
        auto* bars = new QStackedBarSeries;
        bars->setBarWidth(0.8);
        bars->setLabelsVisible(true);
        bars->setLabelsFormat(QStringLiteral("@value"));
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        for (const Series& s : m_series) {
            auto* set = new QBarSet(s.title);
            for (qsizetype i = 0; i < positions.size(); ++i) {
                const double x = positions[i];
                const double value = layerValue(s, x, layer);
                set->append(value);
                top = std::max(top, value);
                // A point of value 0 of this series: its mark is drawn here. Layers of
                // one group share the category's width side by side.
                const auto atX = std::count_if(s.points.begin(), s.points.end(),
                                               [&](const QPointF& p) { return p.x() == x; });
                if (value == 0 && layer < atX)
                    m_zeroPoints.append({bars, double(i) + (layer + 0.5) / layers - 0.5});
            }
            const QColor shade = layer == 0 ? s.colour : s.colour.darker(100 + 40 * layer);
            set->setBrush(barBrush(shade));
            set->setPen(QPen(s.colour.darker(150)));
            set->setLabelColor(Qt::black);
            bars->append(set);
        }
        m_chart->addSeries(bars);
        bars->attachAxis(m_axisX);
        bars->attachAxis(m_axisY);
        // The legend names each series once.
        if (layer > 0) {
            for (QLegendMarker* marker : m_chart->legend()->markers(bars))
                marker->setVisible(false);
        }
    }

    // Room above the highest bar for its value.
    const double step = tickStep(std::max(top * 1.1, 5.0));
    m_axisY->setTickInterval(step);
    m_axisY->setRange(0, std::ceil(std::max(top * 1.1, 5.0) / step) * step);

    for (qsizetype i = 0; i < m_zeroPoints.size(); ++i) {
        auto* label = new QGraphicsSimpleTextItem(QStringLiteral("0"), m_chart);
        label->setBrush(Qt::black);
        label->setZValue(10);
        m_zeroLabels.append(label);
    }
    placeZeroLabels();
}

void BarChart::placeZeroLabels()
{
    for (qsizetype i = 0; i < m_zeroLabels.size(); ++i) {
        const ZeroPoint& point = m_zeroPoints[i];
        QGraphicsSimpleTextItem* label = m_zeroLabels[i];
        const QPointF base = m_chart->mapToPosition(QPointF(point.x, 0), point.layer);
        const QRectF box = label->boundingRect();
        label->setPos(base.x() - box.width() / 2, base.y() - box.height() - 2);
    }
}
