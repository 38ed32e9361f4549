#include "console/AdvancedWindows.h"

#include "console/CalibrationWindow.h"
#include "console/ControlFactory.h"
#include "console/LineStatsWindow.h"
#include "console/ScanWindow.h"
#include "console/TrendWindow.h"
#include "console/WindowPace.h"
#include "console/frmMain.h"
#include "files/WholeFile.h"
#include "serial/cComm.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Each window opens once; a second click brings it forward.
template <typename Window, typename Make>
void ShowOnce(QPointer<Window>& window, Make make)
{
    if (window == nullptr) {
        window = make();
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

AdvancedWindows::AdvancedWindows(frmMain& main, TickSource& ticks)
    : QObject(&main)
    , m_main(main)
    , m_ticks(ticks)
    , m_feed(m_figures, [&main] { return WindowPace(main); })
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
    main.ObserveExchanges(&m_feed);
    // After the window's own open handler: figures since the port opened.
    connect(Require<QPushButton>(&main, QStringLiteral("cmdOpenPort")), &QPushButton::clicked, this, [this] {
        if (m_main.Comm().PortOpen())
            m_figures.Reset();
    });
}


void AdvancedWindows::OpenTrend()
{
    ShowOnce(m_trend, [this] {
        auto* trend = new TrendWindow(m_main, m_ticks, &m_main);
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
    const QString text = Require<QPlainTextEdit>(&m_main, QStringLiteral("txtMonitor"))->toPlainText();
    if (const auto failure = SaveWholeFile(path, text.toUtf8()))
        m_main.ShowMessage(*failure, caption, MessageIcon::Warning);
}

TrendWindow* AdvancedWindows::Trend() const
{
    return m_trend;
}

void AdvancedWindows::OpenScan()
{
    ShowOnce(m_scan, [this] { return new ScanWindow(m_main, &m_main, &m_figures); });
}

ScanWindow* AdvancedWindows::Scan() const
{
    return m_scan;
}

void AdvancedWindows::OpenCalibration()
{
    ShowOnce(m_calibration, [this] { return new CalibrationWindow(m_main, &m_main); });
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
