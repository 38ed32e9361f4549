// The bus scan window on the main window's line in driven time: units and a
// collision found in turn, each silent station let go after its own short
// wait, the operator's clicks taking their turn between the scan's reads,
// and a chosen unit's station put into "地址".
#include "DrivenLine.h"

#include "console/AdvancedWindows.h"
#include "console/ScanWindow.h"
#include "protocol/FrameCodec.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Requests and answers with the CRC worked out apart from the console's codec.
const std::map<std::string, std::string> kBus = {
    // Station 1, hardware ID 100.
    {"01 03 00 01 00 01 D5 CA", "01 03 02 00 01 79 84"},
    {"01 03 00 21 00 01 D4 00", "01 03 02 00 64 B9 AF"},
    // Station 4, hardware ID 400.
    {"04 03 00 01 00 01 D5 9F", "04 03 02 00 04 75 87"},
    {"04 03 00 21 00 01 D4 55", "04 03 02 01 90 75 B8"},
    // Two units at station 2: what comes back fails its CRC.
    {"02 03 00 01 00 01 D5 F9", "02 03 02 00 02 00 00"},
    // Station 5 refuses the read: no TK47M-V.
    {"05 03 00 01 00 01 D4 4E", "05 83 01 C1 31"},
    // A gateway's word that nothing answered at station 6.
    {"06 03 00 01 00 01 D4 7D", "06 83 0B B1 36"},
    // A click's read of CH1 at station 1: 25.3 °C.
    {"01 03 00 28 00 01 04 02", "01 03 02 00 FD 79 C5"},
};
const std::string kStation3 = "03 03 00 01 00 01 D4 28";

class ScanOnTheLine : public DrivenLine {
protected:
    void StartScan()
    {
        StartDriven({}, true);
        fake.SetWriteHook([this](std::int32_t, const ByteFrame& request) {
            const std::string frame = BytesToHexText(request);
            m_sentAt.push_back(Now());
            m_frames.push_back(frame);
            if (const auto answer = kBus.find(frame); answer != kBus.end())
                m_due.push_back({Now() + 10, *HexTextToBytes(answer->second)});
        });
        auto* windows = window->findChild<AdvancedWindows*>(QStringLiteral("AdvancedWindows"));
        ASSERT_NE(windows, nullptr);
        Click("BusScanOpen");
        scan = windows->Scan();
        ASSERT_NE(scan, nullptr);
    }

    template <typename T>
    T* InScan(const char* name)
    {
        return ControlIn<T>(scan, name);
    }

    void ScanStations(int from, int to)
    {
        InScan<QSpinBox>("ScanFrom")->setValue(from);
        InScan<QSpinBox>("ScanTo")->setValue(to);
        InScan<QAbstractButton>("ScanStart")->click();
    }

    void RunUntilDone(std::uint32_t boundMs = 10'000)
    {
        for (std::uint32_t ms = 0; ms < boundMs && scan->Running(); ++ms)
            Run(1);
    }

    std::vector<std::vector<QString>> Rows() { return TableTexts(*InScan<QTableWidget>("ScanUnits")); }

    ScanWindow* scan = nullptr;
    std::vector<std::string> m_frames;
};

TEST_F(ScanOnTheLine, ListsUnitsAndCollisionsAsTheyAreFound)
{
    StartScan();
    ScanStations(1, 4);
    // Station 1 found once its second ID read is in; station 2 not yet.
    for (std::uint32_t ms = 0; ms < 10'000 && m_frames.size() < 4; ++ms)
        Run(1);
    const std::vector<std::vector<QString>> first {{QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("正常")}};
    EXPECT_EQ(Rows(), first);

    RunUntilDone();
    ASSERT_FALSE(scan->Running());
    const std::vector<std::string> asked {
        "01 03 00 01 00 01 D5 CA", "01 03 00 21 00 01 D4 00", "01 03 00 21 00 01 D4 00",
        "02 03 00 01 00 01 D5 F9", "02 03 00 01 00 01 D5 F9", kStation3,
        "04 03 00 01 00 01 D5 9F", "04 03 00 21 00 01 D4 55", "04 03 00 21 00 01 D4 55",
    };
    EXPECT_EQ(m_frames, asked);
    const std::vector<std::vector<QString>> rows {
        {QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("正常")},
        {QStringLiteral("2"), QStringLiteral("-"), QStringLiteral("两台同地址? (应答错乱)")},
        {QStringLiteral("4"), QStringLiteral("400"), QStringLiteral("正常")},
    };
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(InScan<QLabel>("ScanStatus")->text(), QStringLiteral("扫描完成: 2 台, 1 处冲突"));
    // The scan's reads stay out of the monitor.
    EXPECT_FALSE(Control<QPlainTextEdit>("txtMonitor")->toPlainText().contains(QStringLiteral("D5 CA")));
}

TEST_F(ScanOnTheLine, AnExceptionIsADeviceOfAnotherKindAGatewaysWordForNobodyIsSilence)
{
    StartScan();
    ScanStations(5, 6);
    RunUntilDone();
    ASSERT_FALSE(scan->Running());
    EXPECT_EQ(m_frames, (std::vector<std::string> {"05 03 00 01 00 01 D4 4E", "06 03 00 01 00 01 D4 7D"}))
        << "neither is asked for a hardware ID";
    const std::vector<std::vector<QString>> rows {{QStringLiteral("5"), QStringLiteral("-"), QStringLiteral("异常应答 01")}};
    EXPECT_EQ(Rows(), rows);
}

// A silent station is let go after its own short wait. At 9600 8N1 the
// read's 8 characters take 8.33 ms, the answer's 7 another 7.29 ms, and the
// turnaround 50 ms: 65.6, so 66 ms from the send; then the line is kept quiet
// as long again for a late answer. Through a gateway 200 ms more, for the
// gateway's own delay. With two stop bits and even parity in the port frame
// a character is 12 bits: 10 + 8.75 + 50 = 68.75, so 69 ms.
struct SilentWait {
    const char* name;
    const char* device; // the port map's entry; empty for a serial device
    std::uint32_t gapMs;
    int stopBits = 0; // index in "StopBit": 0 one, 1 two
    int parity = 0;   // index in "Parity": 0 none, 1 odd, 2 even
};

void PrintTo(const SilentWait& row, std::ostream* out)
{
    *out << row.name;
}

class SilentStation : public ScanOnTheLine, public ::testing::WithParamInterface<SilentWait> {};

TEST_P(SilentStation, IsLetGoAfterItsOwnShortWait)
{
    if (*GetParam().device != '\0')
        fake.SetDeviceName(1, GetParam().device);
    StartScan();
    List("StopBit")->setCurrentIndex(GetParam().stopBits);
    List("Parity")->setCurrentIndex(GetParam().parity);
    ScanStations(3, 4);
    RunUntilDone();
    ASSERT_EQ(m_frames.size(), 4U);
    EXPECT_EQ(m_frames[0], kStation3);
    EXPECT_EQ(m_sentAt[1] - m_sentAt[0], GetParam().gapMs);
}

INSTANTIATE_TEST_SUITE_P(ScanWindow, SilentStation,
                         ::testing::Values(SilentWait {"OnASerialLine", "", 66U + 66U},
                                           SilentWait {"ThroughAGateway", "rtu+tcp://127.0.0.1:4001", 266U + 266U},
                                           SilentWait {"AtTwoStopBitsAndEvenParity", "", 69U + 69U, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// With "自动等待" the wait is fitted once a unit has answered. Station 1's
// answers come 10 ms after the send, within the wire times of read and
// answer (15.6 ms): as the figures reckon it, no time at all, so the fitted
// turnaround is the floor, 2 + 2 ms. Silent station 3 then waits
// 8.334 + 7.292 + 4 = 19.6, so 20 ms from the send, and the line is kept
// quiet as long: 40 ms to station 4's read, where a fixed wait takes 132.
TEST_F(ScanOnTheLine, AFittedWaitLetsASilentStationGoSooner)
{
    StartScan();
    ControlIn<QAbstractButton>(scan, "ScanAutoWait")->click();
    ScanStations(1, 4);
    RunUntilDone();
    ASSERT_FALSE(scan->Running());
    ASSERT_EQ(m_frames.size(), 9U);
    EXPECT_EQ(m_frames[5], kStation3);
    EXPECT_EQ(m_sentAt[6] - m_sentAt[5], 20U + 20U);
    EXPECT_EQ(Rows().size(), 3U) << "the units and the collision as without it";
    EXPECT_EQ(InScan<QLabel>("ScanStatus")->text(), QStringLiteral("扫描完成: 2 台, 1 处冲突, 自动等待 4.0 ms"));
}

TEST_F(ScanOnTheLine, AClickTakesItsTurnBetweenTheScansReads)
{
    StartScan();
    ScanStations(1, 1);
    Run(3); // the station read is on the line
    Click("Command8");
    EXPECT_EQ(window->QueuedRequests(), 1U);
    RunUntilDone();
    const std::vector<std::string> asked {
        "01 03 00 01 00 01 D5 CA", "01 03 00 28 00 01 04 02", "01 03 00 21 00 01 D4 00", "01 03 00 21 00 01 D4 00",
    };
    EXPECT_EQ(m_frames, asked);
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_EQ(Rows().size(), 1U);
}

TEST_F(ScanOnTheLine, ChoosingAUnitPutsItsStationIntoTheAddressBox)
{
    StartScan();
    ScanStations(1, 4);
    RunUntilDone();
    ASSERT_EQ(Rows().size(), 3U);
    InScan<QTableWidget>("ScanUnits")->selectRow(2);
    EXPECT_EQ(Box("Slaveaddr")->text(), QStringLiteral("4"));
    InScan<QTableWidget>("ScanUnits")->selectRow(0);
    EXPECT_EQ(Box("Slaveaddr")->text(), QStringLiteral("1"));
}

TEST_F(ScanOnTheLine, StopEndsTheScanOnceTheStationUnderWayIsDone)
{
    StartScan();
    ScanStations(1, 4);
    Run(3);
    InScan<QAbstractButton>("ScanStop")->click();
    RunUntilDone();
    EXPECT_EQ(m_frames.size(), 3U) << "station 1's three reads, nothing of station 2";
    EXPECT_EQ(InScan<QLabel>("ScanStatus")->text(), QStringLiteral("已停止: 1 台, 0 处冲突"));
    EXPECT_TRUE(InScan<QAbstractButton>("ScanStart")->isEnabled());
}

TEST_F(ScanOnTheLine, NeedsAnOpenPort)
{
    StartScan();
    Click("cmdClosePort");
    ScanStations(1, 4);
    EXPECT_FALSE(scan->Running());
    EXPECT_EQ(InScan<QLabel>("ScanStatus")->text(), QStringLiteral("请先打开串口"));
    EXPECT_TRUE(m_frames.empty());
}

} // namespace
