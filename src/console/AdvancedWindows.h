#pragma once

#include "console/PanelHost.h"
#include "line/FiguresFeed.h"
#include "line/LineFigures.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CalibrationWindow;
class LineAccess;
class LineStatsWindow;
class QPlainTextEdit;
class QWidget;
class TickSource;
class ScanWindow;
class TrendWindow;

// The advanced view's buttons that reach beyond the main window: "趋势"
// opens the trend window (one at a time, raised when it is open already),
// "保存监视" writes the monitor's text to a file, "总线扫描" opens the bus
// scan, "校准" the calibration window and "通讯统计" the figures of the
// window's line (each one at a time, as the trend). The figures are kept
// from the start, whether or not their window is open, and start over when
// a port opens. The buttons are made hidden
// in the main window; the advanced view shows them. The windows reach the
// main window's line through LineAccess alone.
class AdvancedWindows : public QObject {
    Q_OBJECT

public:
    // Asks where a file goes; an empty answer is a cancel.
    using FileChooser = std::function<QString(const QString& caption, const QString& filter)>;

    // Tells the operator something in a message box; title empty means the
    // application's title.
    using Tell = std::function<void(const QString& text, const QString& title, MessageIcon icon)>;

    // The buttons go onto `main`, which owns this and every window opened;
    // "保存监视" saves `monitor`.
    AdvancedWindows(QWidget& main, LineAccess& line, TickSource& ticks, const QPlainTextEdit& monitor, Tell tell);

    // Tests answer for the dialogs, here and in the trend windows opened later.
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // The trend window while it is open.
    TrendWindow* Trend() const;
    // The bus scan window while it is open.
    ScanWindow* Scan() const;
    // The calibration window while it is open.
    CalibrationWindow* Calibration() const;
    // The line figures' window while it is open.
    LineStatsWindow* LineStats() const;
    const LineFigures& Figures() const { return m_figures; }

    void OpenTrend();
    void SaveMonitor();
    void OpenScan();
    void OpenCalibration();
    void OpenLineStats();

private:
    QWidget& m_main;
    LineAccess& m_line;
    TickSource& m_ticks;
    const QPlainTextEdit& m_monitor;
    Tell m_tell;
    FileChooser m_chooseFile;
    QPointer<TrendWindow> m_trend;
    QPointer<ScanWindow> m_scan;
    QPointer<CalibrationWindow> m_calibration;
    QPointer<LineStatsWindow> m_lineStats;
    LineFigures m_figures;
    FiguresFeed m_feed;
};
