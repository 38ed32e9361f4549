#include "console/AdvancedWindows.h"

#include "console/CalibrationWindow.h"
#include "console/ControlFactory.h"
#include "console/TrendWindow.h"
#include "console/frmMain.h"
#include "files/WholeFile.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>

AdvancedWindows::AdvancedWindows(frmMain& main, TickSource& ticks)
    : QObject(&main)
    , m_main(main)
    , m_ticks(ticks)
{
    setObjectName(QStringLiteral("AdvancedWindows"));
    // Right of the title, above "NTC阻值(Ω)": the advanced view's strip.
    auto* trend = MakeButton(&main, "TrendOpen", QStringLiteral("趋势"), {680, 64, 89, 33});
    auto* save = MakeButton(&main, "MonitorSave", QStringLiteral("保存监视"), {776, 64, 89, 33});
    auto* calibrate = MakeButton(&main, "CalibrationOpen", QStringLiteral("校准"), {968, 64, 89, 33});
    for (QPushButton* button : {trend, save, calibrate})
        button->setVisible(false);
    connect(trend, &QPushButton::clicked, this, &AdvancedWindows::OpenTrend);
    connect(save, &QPushButton::clicked, this, &AdvancedWindows::SaveMonitor);
    connect(calibrate, &QPushButton::clicked, this, &AdvancedWindows::OpenCalibration);
}

void AdvancedWindows::OpenTrend()
{
    if (m_trend == nullptr) {
        m_trend = new TrendWindow(m_main, m_ticks, &m_main);
        m_trend->setAttribute(Qt::WA_DeleteOnClose);
        if (m_chooseFile)
            m_trend->SetFileChooser(m_chooseFile);
    }
    m_trend->show();
    m_trend->raise();
    m_trend->activateWindow();
}

void AdvancedWindows::SaveMonitor()
{
    const QString caption = QStringLiteral("保存监视");
    const QString filter = QStringLiteral("文本 (*.txt)");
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

void AdvancedWindows::OpenCalibration()
{
    if (m_calibration == nullptr) {
        m_calibration = new CalibrationWindow(m_main, &m_main);
        m_calibration->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_calibration->show();
    m_calibration->raise();
    m_calibration->activateWindow();
}

CalibrationWindow* AdvancedWindows::Calibration() const
{
    return m_calibration;
}
