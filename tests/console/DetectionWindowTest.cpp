#include "WindowFixture.h"
#include "console/ConsoleSettings.h"
#include "detect/DetectRig.h"

#include <QPushButton>

namespace {

// The window's detection run over the fake line, its two timers stepped in
// simulated time.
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
                fake.Feed(kReply);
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

    EXPECT_EQ(RunLines(), Expect()
                              .Silent(1, {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200})
                              .Dead(2, 16)
                              .Over()
                              .lines());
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

    Lines expected = Expect()
                         .Silent(1, {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200})
                         .Silent(2, {300, 600, 1200, 2400, 4800, 9600})
                         .Answered(2, 19200, kReply)
                         .Over()
                         .lines();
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

TEST_F(DetectionWindow, OperatorButtonsDuringARunDoNotStopIt)
{
    StartWith({1});
    answerPort = 1;
    answerRate = 2400;
    ClickDetect();
    ASSERT_TRUE(clock->RunUntil([this] { return RunLines().size() >= 3; }));
    // A read in the middle of a step brings the reply cycle back on the
    // same port and timer; the run still comes to its end.
    Click("Command8");
    Click("Command23");
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Control<QPushButton>("Command1")->isEnabled());
    EXPECT_EQ(window->AutoComm(), nullptr);
}

TEST_F(DetectionWindow, ClosingTheWindowDuringARunReleasesEverything)
{
    StartWith({1});
    ClickDetect();
    ASSERT_TRUE(clock->RunUntil([this] { return RunLines().size() >= 2; }));
    window.reset();
    SUCCEED();
}

} // namespace
