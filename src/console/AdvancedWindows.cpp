/*
 * Creates the five buttons of the advanced view's strip and connects each to the method that opens
 * its window or saves the monitor text. The four windows all go through ShowOnce, which builds a
 * window on the first click and raises it on later ones. The line's exchanges are observed from
 * construction on through m_feed, so m_figures fills before any window asks for it. Opening a port
 * resets those figures, and the scan and statistics windows are handed the same m_figures object.
 */
#include "console/AdvancedWindows.h"

#include "console/CalibrationWindow.h"
#include "console/ControlFactory.h"
#include "console/LineAccess.h"
#include "console/LineStatsWindow.h"
#include "console/ScanWindow.h"
#include "console/TrendWindow.h"
#include "files/WholeFile.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Each window opens once; a second click brings it forward.
template <typename Window, typename Make>
void ShowOnce(QPointer<Window>& window, Make make)
{
    // Closing the window deletes it, because of WA_DeleteOnClose, and the QPointer then turns null
    // by itself. The next click therefore builds a fresh window with none of the old one's state.
    if (window == nullptr) {
        window = make();
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// Keeps references to line, ticks and monitor, so all three must outlive this object. m_feed is
// built on m_figures, which the class declares first so that it exists by then.
AdvancedWindows::AdvancedWindows(QWidget& main, LineAccess& line, TickSource& ticks, const QPlainTextEdit& monitor,
                                 Tell tell)
    : QObject(&main)
    , m_main(main)
    , m_line(line)
    , m_ticks(ticks)
    , m_monitor(monitor)
    , m_tell(std::move(tell))
    , m_feed(m_figures, [&line] { return line.Pace(); })
{
    setObjectName(QStringLiteral("AdvancedWindows"));
    // Right of the title, above "NTC阻值(Ω)": the advanced view's strip.
    auto* trend = MakeButton(&main, "TrendOpen", tr("趋势"), {680, 64, 89, 33});
    auto* save = MakeButton(&main, "MonitorSave", tr("保存监视"), {776, 64, 89, 33});
    auto* scan = MakeButton(&main, "BusScanOpen", tr("总线扫描"), {872, 64, 89, 33});
    auto* calibrate = MakeButton(&main, "CalibrationOpen", tr("校准"), {968, 64, 89, 33});
    auto* stats = MakeButton(&main, "LineStatsOpen", tr("通讯统计"), {1064, 64, 89, 33});
    for (QPushButton* button : {trend, save, scan, calibrate, stats})
        button->setVisible(false);
    connect(scan, &QPushButton::clicked, this, &AdvancedWindows::OpenScan);
    connect(trend, &QPushButton::clicked, this, &AdvancedWindows::OpenTrend);
    connect(save, &QPushButton::clicked, this, &AdvancedWindows::SaveMonitor);
    connect(calibrate, &QPushButton::clicked, this, &AdvancedWindows::OpenCalibration);
    connect(stats, &QPushButton::clicked, this, &AdvancedWindows::OpenLineStats);

    // The window's child: it outlives every exchange the window makes.
    line.ObserveExchanges(&m_feed);
    // Figures since the port opened.
    line.OnPortOpened(this, [this] { m_figures.Reset(); });
}


void AdvancedWindows::OpenTrend()
{
    // The chooser is passed on only when the window is built; one set later does not reach a trend
    // window that is already open.
    ShowOnce(m_trend, [this] {
        auto* trend = new TrendWindow(m_line, m_ticks, &m_main);
        if (m_chooseFile)
            trend->SetFileChooser(m_chooseFile);
        return trend;
    });
}

void AdvancedWindows::SaveMonitor()
{
    const QString caption = tr("保存监视");
    const QString filter = tr("文本 (*.txt)");
    const QString path = m_chooseFile ? m_chooseFile(caption, filter)
                                      : QFileDialog::getSaveFileName(&m_main, caption, QString(), filter);
    if (path.isEmpty())
        return;
    // Taken after the dialog has closed, so text that reached the monitor while the operator was
    // choosing a file is saved too.
    const QString text = m_monitor.toPlainText();
    if (const auto failure = SaveWholeFile(path, text.toUtf8()))
        m_tell(*failure, caption, MessageIcon::Warning);
}

TrendWindow* AdvancedWindows::Trend() const
{
    return m_trend;
}

void AdvancedWindows::OpenScan()
{
    ShowOnce(m_scan, [this] { return new ScanWindow(m_line, &m_main, &m_figures); });
}

ScanWindow* AdvancedWindows::Scan() const
{
    return m_scan;
}

void AdvancedWindows::OpenCalibration()
{
    ShowOnce(m_calibration, [this] { return new CalibrationWindow(m_line, &m_main); });
}

CalibrationWindow* AdvancedWindows::Calibration() const
{
    return m_calibration;
}

void AdvancedWindows::OpenLineStats()
{
    ShowOnce(m_lineStats, [this] { return new LineStatsWindow(m_figures, &m_main); });
}

LineStatsWindow* AdvancedWindows::LineStats() const
{
    return m_lineStats;
}
