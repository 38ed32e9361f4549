#pragma once

#include "device/Registers.h"

#include <QColor>
#include <QGraphicsItem>
#include <QPolygonF>

#include <array>
#include <vector>

class QChart;
class QDateTimeAxis;
class QValueAxis;

// The trend's eight lines, drawn over the chart's plot area as one item:
// each channel a list of stretches between its gaps, in time (ms since the
// epoch) and °C, mapped through the chart's axes as they stand when it is
// painted. Qt Charts draws a gap only as the end of a series, and a series
// costs a layout (an outline of its whole path, for the mouse) and a legend
// entry each time it changes: with a day in view and a gap every quarter of
// an hour that was some 700 series, a redraw of 40 ms and 60 MB. Here a
// line is its points and nothing else.
class TrendLines : public QGraphicsItem {
public:
    TrendLines(QChart& chart, const QDateTimeAxis& time, const QValueAxis& value);

    void SetColour(int channel, QColor colour);
    void SetLine(int channel, std::vector<QPolygonF> stretches);
    void SetShown(int channel, bool shown);
    // The plot area moved or changed size.
    void PlotAreaChanged();

    const std::vector<QPolygonF>& Stretches(int channel) const { return Line(channel).stretches; }
    bool Shown(int channel) const { return Line(channel).shown; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    struct Channel {
        std::vector<QPolygonF> stretches;
        QColor colour;
        bool shown = true;
    };
    const Channel& Line(int channel) const { return m_lines.at(static_cast<std::size_t>(channel)); }
    Channel& Line(int channel) { return m_lines.at(static_cast<std::size_t>(channel)); }

    QChart& m_chart;
    const QDateTimeAxis& m_time;
    const QValueAxis& m_value;
    QRectF m_area;
    std::array<Channel, kChannelCount> m_lines{};
};
