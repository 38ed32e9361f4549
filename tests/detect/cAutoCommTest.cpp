#include "DetectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>

namespace {

constexpr int kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

// Every step of a run, in order, up to but not including (port, rate), all
// without an answer; ports outside `openable` get their one step at 300.
Expect StepsBefore(const std::set<std::int32_t>& openable, int port, int rate)
{
    Expect expect;
    for (int p = 1; p <= cAutoComm::kLastPort; ++p) {
        for (int r : kRates) {
            if (p == port && r == rate)
                return expect;
            expect.Silent(p, {r});
            if (openable.count(p) == 0)
                break;
        }
    }
    return expect;
}

TEST(AutoDetectWithoutTransmitter, TriesEveryRateOnTheOpenPortAndOneStepOnTheOthers)
{
    DetectRig rig({2});
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    // 56000 has no line code: its step fails without leaving COM2, so 57600
    // and 115200 are still tried there.
    EXPECT_EQ(rig.monitor, Expect()
                                 .Dead(1, 1)
                                 .Silent(2, {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200})
                                 .Dead(3, 16)
                                 .Over()
                                 .lines());

    std::vector<DetectRig::Probe> expectedProbes;
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        expectedProbes.push_back({2, Global::BaudCodeOf(rate)});
    EXPECT_EQ(rig.probes, expectedProbes);

    std::map<std::int32_t, int> opensPerPort;
    for (const auto& call : rig.line.CallsTo(SerialRoutine::Open))
        ++opensPerPort[call.args.at(0)];
    for (int port = 1; port <= 16; ++port)
        EXPECT_EQ(opensPerPort[port], port == 2 ? 10 : 1) << "COM" << port;
    EXPECT_EQ(opensPerPort.size(), 16u);

    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.timer1.isActive());
    EXPECT_EQ(rig.timer1.intervalAsDuration(), cAutoComm::kReArm);
}

TEST(AutoDetectWithoutTransmitter, EachStepWaitsItsAnswerWaitAndTheNextFollows10msLater)
{
    DetectRig rig({1});
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    // COM1's eleven steps, then COM2..COM16 that end where they start.
    const std::vector<std::uint32_t> waits = {1400, 800, 500, 350, 300, 300, 300, 300, 0, 300, 300,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(rig.monitor.size(), waits.size() * 2 + 1);
    EXPECT_EQ(rig.monitorTimes.front(), 300u) << "first step one Timer1 interval after the start";
    for (std::size_t step = 0; step < waits.size(); ++step) {
        const std::size_t start = step * 2;
        EXPECT_EQ(rig.monitorTimes[start + 1] - rig.monitorTimes[start], waits[step]) << rig.monitor[start];
        if (start + 2 < rig.monitor.size() - 1) {
            EXPECT_EQ(rig.monitorTimes[start + 2] - rig.monitorTimes[start + 1], 10u) << rig.monitor[start + 2];
        }
    }
}

TEST(AutoDetectLine, ProbesWithTheFixedFrameAtOneStopBitNoParityAndClosesTheWindowsPort)
{
    // COM16 open too: its last wait runs out right before the run ends.
    DetectRig rig({2, 16});
    // The window left COM2 open at two stop bits, even parity.
    ASSERT_EQ(rig.comm.OpenComm(2, 9600, 1, 2), 0);
    rig.timer1.start(300);
    rig.line.ClearCalls();

    rig.detector->InitComm(&rig.comm, &rig.timer1, kProbe);
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.timer1.isActive());
    EXPECT_EQ(rig.timer1.interval(), 300);

    rig.detector->StartAutoDetect();
    ASSERT_TRUE(rig.RunToEnd());

    ASSERT_EQ(rig.line.Written().size(), 20u);
    for (const ByteFrame& written : rig.line.Written())
        EXPECT_EQ(BytesToHexText(written), "00 03 00 00 00 05 84 18");
    for (const auto& call : rig.line.CallsTo(SerialRoutine::Ioctl))
        EXPECT_EQ(call.args.at(2), 3) << "COM" << call.args.at(0) << " code " << call.args.at(1);
    EXPECT_FALSE(rig.comm.PortOpen()) << "every step closes the port it opened, the last one too";
}

struct AnswerCase {
    const char* name;
    std::set<std::int32_t> openable;
    std::int32_t port;
    std::int32_t rate;
    ByteFrame answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerInItsWait : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerInItsWait, EndsTheRunAtThatStepWithTheBytesReceived)
{
    const AnswerCase& c = GetParam();
    DetectRig rig(c.openable);
    rig.Transmitter(c.port, c.rate, c.answer);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_EQ(rig.monitor, StepsBefore(c.openable, c.port, c.rate).Answered(c.port, c.rate, c.answer).Over().lines());
    EXPECT_EQ(rig.foundPort, c.port);
    EXPECT_EQ(rig.foundRate, c.rate);
    EXPECT_EQ(rig.detector->ComPort(), c.port);
    EXPECT_EQ(rig.detector->Baudrate(), c.rate);
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.timer1.isActive());
    EXPECT_EQ(rig.timer1.intervalAsDuration(), cAutoComm::kDataSettle);
}

ByteFrame WithWrongCrc(ByteFrame frame)
{
    frame.back() ^= 0xFF;
    return frame;
}

INSTANTIATE_TEST_SUITE_P(Detect, AnswerInItsWait,
    ::testing::Values(
        AnswerCase{"At300", {1}, 1, 300, kReply},
        AnswerCase{"At600", {1}, 1, 600, kReply},
        AnswerCase{"At1200", {1}, 1, 1200, kReply},
        AnswerCase{"At2400", {1}, 1, 2400, kReply},
        AnswerCase{"At9600", {1}, 1, 9600, kReply},
        AnswerCase{"At19200", {2}, 2, 19200, kReply},
        AnswerCase{"At57600", {1}, 1, 57600, kReply},
        AnswerCase{"At115200", {1}, 1, 115200, kReply},
        AnswerCase{"OnlyCom3AndCom5Listed", {3, 5}, 3, 1200, kReply},
        AnswerCase{"OneByte", {1}, 1, 600, ByteFrame{0x5A}},
        AnswerCase{"WrongCrc", {1}, 1, 600, WithWrongCrc(kReply)}),
    [](const auto& info) { return std::string(info.param.name); });

struct LateCase {
    const char* name;
    std::set<std::int32_t> openable;
    std::int32_t port;
    std::int32_t rate;
    std::uint32_t delayMs;
    std::int32_t reportedPort;
    std::int32_t reportedRate;
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class AnswerAfterItsWait : public ::testing::TestWithParam<LateCase> {};

// A transmitter that answers after its step's wait: the data event lands in
// a later step and is reported with that step.
TEST_P(AnswerAfterItsWait, IsReportedWithTheStepItsDataEventFallsIn)
{
    const LateCase& c = GetParam();
    DetectRig rig(c.openable);
    rig.Transmitter(c.port, c.rate, kReply, c.delayMs);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_EQ(rig.monitor, StepsBefore(c.openable, c.reportedPort, c.reportedRate)
                                 .Answered(c.reportedPort, c.reportedRate, kReply)
                                 .Over()
                                 .lines());
    EXPECT_EQ(rig.foundPort, c.reportedPort);
    EXPECT_EQ(rig.foundRate, c.reportedRate);
    EXPECT_TRUE(std::find(rig.probes.begin(), rig.probes.end(),
                          DetectRig::Probe{c.port, Global::BaudCodeOf(c.rate)}) != rig.probes.end());
}

INSTANTIATE_TEST_SUITE_P(Detect, AnswerAfterItsWait,
    ::testing::Values(
        LateCase{"At2400ReportedAt4800", {2}, 2, 2400, 400, 2, 4800},
        LateCase{"At57600ReportedAt115200", {2}, 2, 57600, 350, 2, 115200},
        LateCase{"At115200ReportedAtTheNextPort", {2, 3}, 2, 115200, 350, 3, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoDetectOwner, SettingIsContinueGoesOnToTheNextAnswer)
{
    DetectRig rig({3, 5});
    rig.Transmitter(3, 1200);
    rig.Transmitter(5, 600);
    int answers = 0;
    rig.onRecvData = [&](bool& isContinue) {
        EXPECT_FALSE(isContinue) << "false on entry";
        isContinue = ++answers == 1;
    };
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_EQ(rig.monitor, Expect()
                                 .Dead(1, 2)
                                 .Silent(3, {300, 600})
                                 .Answered(3, 1200, kReply)
                                 .Silent(3, {2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200})
                                 .Dead(4, 4)
                                 .Silent(5, {300})
                                 .Answered(5, 600, kReply)
                                 .Over()
                                 .lines());
    EXPECT_EQ(rig.foundPort, 5);
    EXPECT_EQ(rig.foundRate, 600);
}

TEST(AutoDetectOwner, ASecondRunOnTheSameObjectStartsAgainFromCom1)
{
    DetectRig rig({3, 5});
    rig.Transmitter(3, 1200);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    const Lines firstRun = rig.monitor;
    ASSERT_EQ(firstRun.front(), StartLine(1, 300));

    // A second InitComm must not leave the first subscriptions behind: a tick
    // handled twice would end each step at once.
    rig.monitor.clear();
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, firstRun);
}

TEST(AutoDetectRelease, AReleasedDetectorNoLongerReactsAndLeavesPortAndTimerToTheWindow)
{
    DetectRig rig({2});
    rig.Start();
    ASSERT_TRUE(rig.clock.RunUntil([&] { return !rig.monitor.empty() && rig.monitor.back() == StartLine(2, 600); }));
    ASSERT_TRUE(rig.timer1.isActive());

    rig.detector.reset();
    const Lines before = rig.monitor;
    const auto opens = rig.line.CallsTo(SerialRoutine::Open).size();
    int dataEvents = 0;
    QObject::connect(&rig.comm, &cComm::OnComm, [&] { ++dataEvents; });

    // The port is still open at 600, and the window's timer still runs the wait.
    EXPECT_TRUE(rig.comm.PortOpen());
    EXPECT_TRUE(rig.timer1.isActive());
    EXPECT_EQ(rig.timer1.interval(), AnswerWaitMs(kProbe.size(), 600));
    rig.line.Feed(kReply);
    rig.clock.RunFor(5000);

    EXPECT_EQ(dataEvents, 1);
    EXPECT_EQ(rig.monitor, before);
    EXPECT_EQ(rig.line.CallsTo(SerialRoutine::Open).size(), opens);
    EXPECT_TRUE(rig.comm.PortOpen());
    EXPECT_EQ(rig.comm.DataLen(), static_cast<std::int32_t>(kReply.size()));
    EXPECT_TRUE(rig.timer1.isActive()) << "the timer is the window's to stop";
}

TEST(AutoDetectRelease, TheOwnerMayReleaseTheDetectorFromAllOK)
{
    DetectRig rig({1});
    rig.Transmitter(1, 600);
    rig.onAllOK = [&] { rig.detector.reset(); };
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_TRUE(rig.detector == nullptr);
    EXPECT_EQ(rig.foundRate, 600);
    EXPECT_FALSE(rig.timer1.isActive());
}

TEST(AutoDetectRelease, ReleasedWhileItsStepRunsTheMessageLoopTheStepGoesNoFurther)
{
    DetectRig rig({2});
    // The window's handler of a click, queued before the step lets the loop run.
    rig.onStartDetect = [&](int port, int rate) {
        if (port == 2 && rate == 600)
            QMetaObject::invokeMethod(&rig.poll, [&] { rig.detector.reset(); }, Qt::QueuedConnection);
    };
    rig.Start();
    ASSERT_TRUE(rig.clock.RunUntil([&] { return rig.detector == nullptr; }));

    EXPECT_EQ(rig.monitor.back(), StartLine(2, 600));
    EXPECT_FALSE(rig.comm.PortOpen()) << "closed before the loop ran, never reopened";
    EXPECT_EQ(rig.probes.size(), 1u);
    EXPECT_FALSE(rig.timer1.isActive());
}

// Timer1's ticks reach the window's own handler too. Connected before the
// detector's (the window connects at load) it may even stop the timer, since
// the detector stops it first and arms it again; connected after, a stop
// undoes the detector's arming and the run stalls.
TEST(AutoDetectSharedTimer, AWindowHandlerThatStopsTimer1StallsTheRunOnlyWhenItRunsAfter)
{
    for (const bool windowFirst : {true, false}) {
        SCOPED_TRACE(windowFirst ? "window handler first" : "window handler after");
        DetectRig rig({2});
        const auto careless = [&] { rig.timer1.stop(); };
        if (windowFirst)
            QObject::connect(&rig.timer1, &QTimer::timeout, careless);
        rig.detector->InitComm(&rig.comm, &rig.timer1, kProbe);
        if (!windowFirst)
            QObject::connect(&rig.timer1, &QTimer::timeout, careless);
        rig.detector->StartAutoDetect();

        if (windowFirst) {
            ASSERT_TRUE(rig.RunToEnd());
            EXPECT_EQ(rig.monitor, StepsBefore({2}, 17, 300).Over().lines());
        } else {
            EXPECT_FALSE(rig.RunToEnd());
            EXPECT_EQ(rig.monitor, Expect().Dead(1, 1).lines());
        }
    }
}

} // namespace
