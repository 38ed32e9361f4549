#pragma once

#include "console/TrendLines.h"
#include "console/LineAccess.h"
#include "files/ReadingsLog.h"
#include "serial/TickSource.h"
#include "trend/TrendSeries.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QTableWidget;
class QTimer;
class QValueAxis;

// "趋势": the temperatures of the station in the main window's address box,
// read every interval and plotted live, a line per channel. The reads take
// their turn on the main window's line behind the operator's clicks
// (LineAccess::SubmitRequest), one at a time: a tick that comes while the last
// read is still out is left out rather than queued, so that the trend never
// holds more than one place in the line's queue.
class TrendWindow : public QWidget {
    Q_OBJECT

public:
    // Asks where a file goes; an empty answer is a cancel. Tests answer
    // without a dialog.
    using FileChooser = std::function<QString(const QString& caption, const QString& filter)>;

    static constexpr std::chrono::milliseconds kShortestInterval{500};
    static constexpr std::chrono::milliseconds kLongestInterval{3'600'000};
    static constexpr std::chrono::milliseconds kDefaultInterval{1000};

    TrendWindow(LineAccess& line, TickSource& ticks, QWidget* parent = nullptr);
    ~TrendWindow() override;

    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    const TrendSeries& Series() const { return *m_series; }
    const TrendLines& Lines() const { return *m_lines; }
    bool Running() const;

    void Start();
    void Stop();
    void Clear();
    void SavePlot();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildStats();
    void BuildChart();
    void ReadNow();
    void Answered(std::int64_t atMs, const Exchange& exchange);
    void Record(std::int64_t atMs, std::optional<TrendSeries::Words> words);
    void Redraw();
    void ShowStats();
    void ShowChannel(int channel, bool shown);
    void SetLogging(bool on);
    void BlockChosen();
    void Report(const QString& text);
    void ViewChanged();
    bool DragToPan(const QEvent& event);
    void Hover(QPointF at);
    void ShowPoint(int channel, std::int64_t timeMs, double value);
    void FollowAll();
    int Decimals() const;
    const RegisterBlock& ChosenBlock() const;
    std::int64_t NowMs();

    LineAccess& m_line;
    TickSource& m_ticks;
    FileChooser m_chooseFile;
    std::unique_ptr<TrendSeries> m_series;
    std::unique_ptr<ReadingsLog> m_log;

    // Wall-clock time at the first tick count seen, and the ticks since,
    // carried past the 32-bit wrap.
    std::int64_t m_originMs = 0;
    std::int64_t m_elapsedMs = 0;
    std::uint32_t m_lastTick = 0;

    // Until the operator zooms with the mouse the plot shows every read;
    // after that the time range chosen, until "全部".
    bool m_follow = true;
    bool m_settingRange = false;
    std::int64_t m_viewFromMs = 0;
    std::int64_t m_viewToMs = 0;
    // Where a drag that pans the plot last was, while the button is down.
    std::optional<QPointF> m_dragFrom;

    std::uint8_t m_station = 0; // as the station box said at Start
    bool m_readOut = false;   // a read is on the line or waiting for its turn

    QTimer* m_timer = nullptr;
    QComboBox* m_block = nullptr;
    QDoubleSpinBox* m_interval = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QCheckBox* m_autoScale = nullptr;
    QDoubleSpinBox* m_scaleLow = nullptr;
    QDoubleSpinBox* m_scaleHigh = nullptr;
    QCheckBox* m_logToFile = nullptr;
    QCheckBox* m_inMonitor = nullptr;
    QLabel* m_status = nullptr;
    QTableWidget* m_stats = nullptr;
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    // A series a channel, empty, for its legend entry and the axes; the
    // lines themselves are drawn by m_lines.
    std::array<QLineSeries*, kChannelCount> m_legendLines{};
    TrendLines* m_lines = nullptr;
    bool m_showingPoint = false; // the status line shows the value under the cursor
    std::array<bool, kChannelCount> m_shown{};
};
