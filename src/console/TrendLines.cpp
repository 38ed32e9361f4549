/*
 * Draws the channels' lines straight onto the chart. The setters store points, colour or
 * visibility and ask for a repaint; paint then maps time and value to pixels from the axes'
 * current ranges. The plot area is cached for both boundingRect and paint, so PlotAreaChanged must
 * be called whenever it moves.
 */
#include "console/TrendLines.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QPainter>
#include <QValueAxis>

#include <utility>

namespace {

// Above the chart's grid and its (empty) series.
constexpr qreal kAboveTheSeries = 100;

} // namespace

// As a child of the chart the item is deleted with it and shares its coordinates. The axes are
// borrowed.
TrendLines::TrendLines(QChart& chart, const QDateTimeAxis& time, const QValueAxis& value)
    : QGraphicsItem(&chart)
    , m_chart(chart)
    , m_time(time)
    , m_value(value)
    , m_area(chart.plotArea())
{
    setZValue(kAboveTheSeries);
    // Lets clicks through to what lies beneath.
    setAcceptedMouseButtons(Qt::NoButton);
}

void TrendLines::SetColour(int channel, QColor colour)
{
    Line(channel).colour = colour;
    update();
}

void TrendLines::SetLine(int channel, std::vector<QPolygonF> stretches)
{
    Line(channel).stretches = std::move(stretches);
    update();
}

void TrendLines::SetShown(int channel, bool shown)
{
    Line(channel).shown = shown;
    update();
}

void TrendLines::PlotAreaChanged()
{
    // Must come before m_area changes, as boundingRect returns it and the scene has to learn of
    // the old outline first.
    prepareGeometryChange();
    m_area = m_chart.plotArea();
    update();
}

QRectF TrendLines::boundingRect() const
{
    return m_area;
}

void TrendLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const auto from = static_cast<double>(m_time.min().toMSecsSinceEpoch());
    const auto span = static_cast<double>(m_time.max().toMSecsSinceEpoch()) - from;
    const double low = m_value.min();
    const double range = m_value.max() - low;
    // An empty span or range would divide by zero below.
    if (span <= 0 || range <= 0 || m_area.isEmpty())
        return;
    const double xScale = m_area.width() / span;
    // Pixels grow downwards, so values are taken off the bottom edge: with 20 to 30 °C over 200
    // pixels, 25 °C lies 100 above it.
    const double yScale = m_area.height() / range;
    painter->save();
    // Points outside the axes' ranges would otherwise run over the labels.
    painter->setClipRect(m_area);
    for (const Channel& line : m_lines) {
        if (!line.shown)
            continue;
        QPen pen(line.colour);
        pen.setCosmetic(true);
        painter->setPen(pen);
        for (const QPolygonF& stretch : line.stretches) {
            QPolygonF pixels(stretch.size());
            for (qsizetype i = 0; i < stretch.size(); ++i)
                pixels[i] = QPointF(m_area.left() + (stretch[i].x() - from) * xScale,
                                    m_area.bottom() - (stretch[i].y() - low) * yScale);
            // A read between two gaps is a dot, not nothing.
            if (pixels.size() == 1)
                painter->drawPoint(pixels.front());
            else
                painter->drawPolyline(pixels);
        }
    }
    painter->restore();
}
