#include "WindowFixture.h"
#include "console/ConsoleSettings.h"
#include "detect/DetectRig.h"

#include "detect/cAutoComm.h"

#include <QPushButton>

#include <algorithm>

namespace {

// The window's detection run over the fake line, its timers and the run's
// own stepped in simulated time.
class DetectionWindow : public WindowFixture {
protected:
    void StartWith(std::set<std::int32_t> ports)
    {
        Start(std::move(ports));
        clock = std::make_unique<SimulatedTimers>(ticks);
        clock->Track(Timer("timerPCComm"));
        clock->Track(Timer("Timer1"));
        fake.SetWriteHook([this](std::int32_t port, const ByteFrame&) {
            if (port == answerPort && fake.BaudCode(port) == Global::BaudCodeOf(answerRate))
                fake.Feed(port, kReply);
        });
    }

    bool RunToEnd()
    {
        return clock->RunUntil([this] { return Monitor().endsWith(QStringLiteral("检测完成!\n")); });
    }

    // The monitor's lines since the run began; the clear before it left one
    // blank in front of the first.
    Lines RunLines()
    {
        QString text = Monitor();
        if (text.startsWith(' '))
            text.remove(0, 1);
        Lines lines;
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    }

    void ClickDetect()
    {
        Click("Command23");
        Click("Command1");
        ASSERT_NE(window->AutoComm(), nullptr);
        clock->Track(window->AutoComm()->StepTimer());
    }

    std::unique_ptr<SimulatedTimers> clock;
    std::int32_t answerPort = 0;
    std::int32_t answerRate = 0;
};

TEST_F(DetectionWindow, WithoutTransmitterEveryStepIsLoggedAndNothingIsSelected)
{
    StartWith({1});
    List("Combt")->setCurrentText(QStringLiteral("4800"));
    ClickDetect();
    EXPECT_FALSE(Control<QPushButton>("Command1")->isEnabled());
    EXPECT_EQ(window->PendingKind(), -1);
    ASSERT_TRUE(RunToEnd());

    EXPECT_EQ(RunLines(), Expect().SilentBefore({1}, 0).Over().lines());
    EXPECT_EQ(List("ComboPort")->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(List("Combt")->currentText(), QStringLiteral("4800"));
    EXPECT_TRUE(Control<QPushButton>("Command1")->isEnabled());
    EXPECT_EQ(window->AutoComm(), nullptr);
    EXPECT_FALSE(window->Comm().PortOpen());
    EXPECT_EQ(window->PendingKind(), -1);
}

TEST_F(DetectionWindow, AnAnswerSelectsItsPortAndRate)
{
    StartWith({1, 2, 3});
    answerPort = 2;
    answerRate = 19200;
    Box("CH1")->setText(QStringLiteral("25"));
    Box("just1")->setText(QStringLiteral("1"));
    ClickDetect();
    // The run blanks the fields it may later be used to check.
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral(" "));
    EXPECT_EQ(Box("just1")->text(), QStringLiteral(" "));
    EXPECT_EQ(Box("fhGPRSaddr")->text(), QStringLiteral(" "));
    EXPECT_EQ(List("bt")->currentIndex(), 0);
    ASSERT_TRUE(RunToEnd());

    // COM1 and COM2 are probed at 19200 at once; COM1's lines come first.
    Lines expected = Expect().SilentBefore({1, 2, 3}, 19200, 2).Answered(2, 19200, kReply).Over().lines();
    EXPECT_EQ(RunLines(), expected);
    EXPECT_EQ(List("ComboPort")->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(List("Combt")->currentText(), QStringLiteral("19200"));
    EXPECT_TRUE(Control<QPushButton>("Command1")->isEnabled());
    EXPECT_FALSE(window->Comm().PortOpen());
    // Nothing is remembered until the operator opens the port.
    QSettings store(QSettings::IniFormat, QSettings::UserScope, ConsoleSettings::ApplicationName(),
                    ConsoleSettings::ApplicationName());
    EXPECT_FALSE(store.contains("Config/ComPort"));
}

TEST_F(DetectionWindow, PortFoundAmongOnlyTheListedOnes)
{
    StartWith({3, 5});
    answerPort = 3;
    answerRate = 1200;
    ClickDetect();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(List("ComboPort")->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(List("Combt")->currentText(), QStringLiteral("1200"));
}

// A port map of four entries, one held by another program: the numbers
// beyond it have no device, and each port that does not open says why, once,
// at the first rate; none of them reads as a time-out.
TEST_F(DetectionWindow, PortsThatDoNotOpenSaySoOnceAndWhy)
{
    StartWith({1, 2, 4});
    fake.SetOpenFailure(3, OpenFailure::Busy);
    ClickDetect();
    ASSERT_TRUE(RunToEnd());
    const Lines lines = RunLines();
    const auto count = [&lines](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
    EXPECT_EQ(count("完成检测: COM-3, 波特率 = 300, 打开失败, 串口被占用"), 1);
    for (int port = 5; port <= 16; ++port) {
        const std::string com = "COM-" + std::to_string(port) + ",";
        EXPECT_EQ(count("完成检测: " + com + " 波特率 = 300, 打开失败, 设备不存在"), 1) << port;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&com](const std::string& line) { return line.find(com) != std::string::npos; }), 2)
            << "its two lines at 300 and no more: " << port;
    }
    EXPECT_EQ(count("完成检测: COM-4, 波特率 = 38400, 通讯超时"), 1) << "a silent port that opens still times out";
}

TEST_F(DetectionWindow, FastRatesAreFoundAtTheirOwnRate)
{
    for (int rate : {57600, 115200}) {
        StartWith({1});
        answerPort = 1;
        answerRate = rate;
        ClickDetect();
        ASSERT_TRUE(RunToEnd()) << rate;
        EXPECT_EQ(List("Combt")->currentText(), QString::number(rate));
    }
}

TEST_F(DetectionWindow, ASecondRunStartsAgainFromCom1)
{
    StartWith({2});
    answerPort = 2;
    answerRate = 600;
    ClickDetect();
    ASSERT_TRUE(RunToEnd());
    const Lines first = RunLines();
    ClickDetect();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(RunLines(), first);
    EXPECT_EQ(RunLines().front(), StartLine(1, 300));
}

// Reads clicked in the middle of a step at 300 bit/s once went out at the
// rate under probe and stalled the run for good. The run holds its own
// ports; the window's stays closed, so nothing of the window's goes out.
TEST_F(DetectionWindow, ReadsClickedDuringARunSendNothingAndTheRunGoesOn)
{
    StartWith({1});
    answerPort = 1;
    answerRate = 2400;
    ClickDetect();
    EXPECT_TRUE(window->Detecting());
    EXPECT_FALSE(Control<QPushButton>("cmdOpenPort")->isEnabled()) << "the run holds the ports";
    ASSERT_TRUE(clock->Step()); // the 300 step's probes are out
    ASSERT_TRUE(fake.IsOpen(1));
    messages.clear();
    Click("Command8");
    Click("Command8");
    ASSERT_EQ(messages.size(), 2u) << "each click is told why nothing went out";
    for (const Message& message : messages)
        EXPECT_EQ(message.text, QStringLiteral("正在自动查找, 请等待检测完成或按\"停止\""));
    ASSERT_TRUE(RunToEnd());

    for (const ByteFrame& written : fake.Written())
        EXPECT_EQ(BytesToHexText(written), BytesToHexText(kProbe));
    EXPECT_EQ(RunLines(), Expect().SilentBefore({1}, 2400, 1).Answered(1, 2400, kReply).Over().lines());
    EXPECT_EQ(List("Combt")->currentText(), QStringLiteral("2400"));
    EXPECT_TRUE(Control<QPushButton>("Command1")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(window->Detecting());
    EXPECT_EQ(window->AutoComm(), nullptr);
}

TEST_F(DetectionWindow, ClosingTheWindowDuringARunReleasesEverything)
{
    StartWith({1, 2});
    ClickDetect();
    ASSERT_TRUE(clock->Step());
    ASSERT_TRUE(fake.IsOpen(1));
    window.reset();
    EXPECT_FALSE(fake.IsOpen(1));
    EXPECT_FALSE(fake.IsOpen(2));
}

} // namespace
