#pragma once

#include "bus/StationScan.h"
#include "console/frmMain.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "总线扫描": every station from one number to another asked in turn, on the
// main window's line at its rate, each read waiting only its time on the wire
// and the unit's turnaround. Units (station, hardware ID) and collisions
// join the table as they are found; choosing a row puts its station into
// "地址". The reads take their turn behind the operator's clicks
// (frmMain::SubmitRequest), one at a time, and stay out of the monitor.
class ScanWindow : public QWidget {
    Q_OBJECT

public:
    explicit ScanWindow(frmMain& main, QWidget* parent = nullptr);

    bool Running() const { return m_scan.has_value(); }
    void Start();
    // The read on the line is let finish; then the scan ends.
    void Stop();

private:
    void BuildControls();
    void SendNext();
    void Answered(const std::optional<ReplyCheck>& answer);
    void Judged(const ReplyCheck& check);
    void Found(const StationReport& report);
    void Finish(const QString& text);
    void Chosen();
    std::chrono::milliseconds Deadline() const;

    frmMain& m_main;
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
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
};
