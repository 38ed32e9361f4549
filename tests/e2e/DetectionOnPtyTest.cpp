// Automatic detection over the real serial library: the scan finds the one
// mapped port and the one rate at which the simulator answers.
#include "ConsoleOnPty.h"
#include "ModbusText.h"

#include "serial/cComm.h"
#include "support/QtDriving.h"

#include <QAbstractButton>
#include <QComboBox>

#include <string>

namespace {

// COM1 fails at once; COM2 is tried from 300 bit/s up, whose answer wait
// alone is over a second. The bound only matters when the run hangs.
constexpr int kDetectionBoundMs = 60000;

class DetectionOnPty : public ConsoleOnPty, public ::testing::WithParamInterface<const char*> {};

TEST_P(DetectionOnPty, FindsThePortAndTheRateTheTransmitterAnswersAt)
{
    const QString rate = QString::fromUtf8(GetParam());
    ASSERT_TRUE(StartSimulator({"--port", "2", "--baud", rate}));
    ASSERT_TRUE(StartWindow());
    auto* ports = Control<QComboBox>("ComboPort");
    auto* rates = Control<QComboBox>("Combt");
    ASSERT_EQ(ports->count(), 1);
    // Neither selector shows the answer before the run.
    ports->setCurrentIndex(-1);
    rates->setCurrentIndex(0);

    // The button is created hidden: no position to click at.
    Control<QAbstractButton>("Command1")->click();
    ASSERT_TRUE(WaitFor([&] { return MonitorCount(QStringLiteral("检测完成!")) > 0; }, kDetectionBoundMs))
        << Trace();

    EXPECT_EQ(ports->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(rates->currentText(), rate);
    const QStringList lines = MonitorLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-1, 波特率 = 300, 通讯超时"))) << Trace();
    EXPECT_TRUE(lines.contains(QStringLiteral("完成检测: COM-2, 波特率 = %1, 通讯正常").arg(rate))) << Trace();
    // The probe starts at register 0, which the transmitter lacks: exception 02.
    const qsizetype received = lines.indexOf(QStringLiteral("收到: "));
    ASSERT_GE(received, 0) << Trace();
    ASSERT_LT(received + 1, lines.size());
    EXPECT_EQ(lines[received + 1], QStringLiteral("    ") + WithModbusCrc(QStringLiteral("01 83 02")));
    EXPECT_FALSE(m_window->Comm().PortOpen());
    EXPECT_TRUE(Control<QAbstractButton>("Command1")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Rates, DetectionOnPty, ::testing::Values("19200", "115200"),
    [](const auto& info) { return std::string("At") + info.param; });

} // namespace
