// Automatic detection over the real serial library: the scan finds the one
// mapped port and the one rate at which the simulator answers.
#include "ConsoleOnPty.h"
#include "ModbusText.h"

#include "serial/cComm.h"
#include "support/QtDriving.h"

#include <QAbstractButton>
#include <QComboBox>

#include <ostream>
#include <string>

namespace {

// A whole run takes under two seconds; the bound only matters when it hangs.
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
    // The map has com2 alone: every other number says once that it has no
    // device, in its two lines at 300, and is not tried again.
    for (int port = 1; port <= 16; ++port) {
        if (port == 2)
            continue;
        EXPECT_EQ(lines.count(QStringLiteral("完成检测: COM-%1, 波特率 = 300, 打开失败, 设备不存在").arg(port)), 1)
            << port << Trace();
        EXPECT_EQ(lines.filter(QStringLiteral("COM-%1,").arg(port)).size(), 2) << port << Trace();
    }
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

struct FaultCase {
    const char* name;
    QStringList flags;
    bool found;
};

void PrintTo(const FaultCase& row, std::ostream* out)
{
    *out << row.name;
}

class DetectionOnFaultyLine : public ConsoleOnPty, public ::testing::WithParamInterface<FaultCase> {};

// Only a reply that answers the probe counts: junk around it is left out of
// what the run shows, and bytes that answer nothing find nothing.
TEST_P(DetectionOnFaultyLine, TakesOnlyAnAnswer)
{
    const FaultCase& row = GetParam();
    QStringList args{"--port", "2", "--baud", "9600"};
    args << row.flags;
    ASSERT_TRUE(StartSimulator(args));
    ASSERT_TRUE(StartWindow());
    auto* rates = Control<QComboBox>("Combt");
    rates->setCurrentText(QStringLiteral("300"));

    Control<QAbstractButton>("Command1")->click();
    ASSERT_TRUE(WaitFor([&] { return MonitorCount(QStringLiteral("检测完成!")) > 0; }, kDetectionBoundMs))
        << Trace();

    const QStringList lines = MonitorLines();
    EXPECT_EQ(lines.contains(QStringLiteral("完成检测: COM-2, 波特率 = 9600, 通讯正常")), row.found) << Trace();
    EXPECT_EQ(rates->currentText(), row.found ? QStringLiteral("9600") : QStringLiteral("300"));
    const qsizetype received = lines.indexOf(QStringLiteral("收到: "));
    if (!row.found) {
        EXPECT_LT(received, 0) << Trace();
        return;
    }
    ASSERT_GE(received, 0) << Trace();
    ASSERT_LT(received + 1, lines.size());
    EXPECT_EQ(lines[received + 1], QStringLiteral("    ") + WithModbusCrc(QStringLiteral("01 83 02")));
}

INSTANTIATE_TEST_SUITE_P(Faults, DetectionOnFaultyLine,
    ::testing::Values(FaultCase{"JunkBeforeTheAnswer", {"--garbage", "5"}, true},
                      FaultCase{"AnEchoingAdapter", {"--echo"}, true},
                      FaultCase{"ABadCrc", {"--bad-crc"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
