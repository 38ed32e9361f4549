#pragma once

#include "bus/StationScan.h"
#include "console/LineAccess.h"
#include "line/FittedWait.h"
#include "line/LineFigures.h"
#include "serial/AdapterLatency.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "总线扫描": every station from one number to another asked in turn, on the
// main window's line at its rate, each read waiting only its time on the wire
// and the unit's turnaround. Units (station, hardware ID) and collisions
// join the table as they are found; choosing a row puts its station into
// "地址". The reads take their turn behind the operator's clicks
// (LineAccess::SubmitRequest), one at a time, and stay out of the monitor.
// With "自动等待" ticked the turnaround is fitted to the window's line
// figures (FitTurnaround): 50 ms until a unit has answered, then 3 times
// the 99th percentile seen, and the status says what it came to.
class ScanWindow : public QWidget {
    Q_OBJECT

public:
    // The window's answers are polled every kAnswerPoll and timed in whole
    // milliseconds: a fitted wait never goes under that and the system's share.
    static constexpr std::chrono::microseconds kFitFloor = kSchedulingAllowance + LineAccess::kAnswerPoll;

    explicit ScanWindow(LineAccess& line, QWidget* parent = nullptr, const LineFigures* figures = nullptr);

    bool Running() const { return m_scan.has_value(); }
    void Start();
    // The read on the line is let finish; then the scan ends.
    void Stop();

private:
    void BuildControls();
    void SendNext();
    void Answered(const Exchange& exchange);
    void Judged(const ReplyCheck& check);
    void Found(const StationReport& report);
    void Finish(const QString& text);
    void Chosen();
    std::chrono::milliseconds Deadline() const;
    FittedTurnaround Turnaround() const;

    LineAccess& m_line;
    const LineFigures* m_figures = nullptr;
    std::optional<StationScan> m_scan;
    int m_station = 0;
    int m_last = 0;
    bool m_stopAsked = false;
    bool m_spoilt = false; // a frame that answers nobody came while our read was on the line
    ByteFrame m_onLine;
    int m_units = 0;
    int m_collisions = 0;

    QSpinBox* m_from = nullptr;
    QSpinBox* m_to = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QCheckBox* m_autoWait = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
};
