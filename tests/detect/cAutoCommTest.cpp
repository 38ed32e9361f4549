#include "DetectRig.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>

namespace {

const std::set<int> kAllPorts = Expect::AllPorts();

// Each step's length in ms at the 8-byte probe, worked out by hand: the
// probe and a 5-byte exception answer (13 characters of 10 bits) on the
// wire, plus the 50 ms turnaround, up to the next whole ms of the driven
// clock. 56000 opens nothing and ends at once.
const std::map<int, std::uint32_t> kSilentStepMs = {
    {300, 484},  {600, 267},  {1200, 159}, {2400, 105},  {4800, 78},   {9600, 64},
    {19200, 57}, {38400, 54}, {56000, 0},  {57600, 53},  {115200, 52},
};

std::uint32_t SilentStepsBefore(int rate)
{
    std::uint32_t total = 0;
    for (int r : kRates) {
        if (r == rate)
            break;
        total += kSilentStepMs.at(r);
    }
    return total;
}

TEST(AutoDetectWithoutTransmitter, TriesEveryRateOnTheOpenPortsAndOneStepOnTheOthers)
{
    DetectRig rig({2});
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    // 56000 has no line code: its step fails without leaving COM2, so 57600
    // and 115200 are still tried there.
    EXPECT_EQ(rig.monitor, Expect().SilentBefore({2}, 0).Over().lines());

    std::vector<DetectRig::Probe> expectedProbes;
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        expectedProbes.push_back({2, Global::BaudCodeOf(rate)});
    EXPECT_EQ(rig.probes, expectedProbes);

    // Each port is opened once; COM2 is then set to each rate in turn.
    std::map<std::int32_t, int> opensPerPort;
    for (const auto& call : rig.line.CallsTo(SerialRoutine::Open))
        ++opensPerPort[call.args.at(0)];
    for (int port = 1; port <= 16; ++port)
        EXPECT_EQ(opensPerPort[port], 1) << "COM" << port;
    EXPECT_EQ(opensPerPort.size(), 16u);
    std::vector<std::int32_t> codes;
    for (const auto& call : rig.line.CallsTo(SerialRoutine::Ioctl))
        codes.push_back(call.args.at(1));
    std::vector<std::int32_t> expectedCodes;
    expectedCodes.reserve(expectedProbes.size());
    for (const DetectRig::Probe& probe : expectedProbes)
        expectedCodes.push_back(probe.baudCode);
    EXPECT_EQ(codes, expectedCodes);

    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.AnyPortOpen());
    EXPECT_FALSE(rig.detector->StepTimer()->isActive());
}

TEST(AutoDetectWithoutTransmitter, EachStepWaitsTheExchangesWireTimeAndTheTurnaround)
{
    DetectRig rig({1});
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    // A step is reported when it is over; COM2..COM16 go with the first.
    std::vector<std::uint32_t> ends;
    for (std::size_t i = 0; i < rig.monitor.size(); ++i) {
        if (rig.monitor[i] == EndLine(1, 300, false) || rig.monitor[i].rfind("完成检测: COM-1,", 0) == 0)
            ends.push_back(rig.monitorTimes[i]);
    }
    ASSERT_EQ(ends.size(), std::size(kRates));
    std::uint32_t expected = 0;
    for (std::size_t step = 0; step < ends.size(); ++step) {
        expected += kSilentStepMs.at(kRates[step]);
        EXPECT_EQ(ends[step], expected) << kRates[step];
    }
    EXPECT_EQ(rig.EndTime(), expected);
}

// The figures the detection was rebuilt for, on the driven clock: every
// port waits at once, so a run costs its rates' waits, not ports times rates.
TEST(AutoDetectGoals, FourPortsWithTheUnitOnTheFourthAt19200)
{
    DetectRig rig({1, 2, 3, 4});
    rig.Transmitter(4, 19200, kException);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_EQ(rig.monitor, Expect().SilentBefore({1, 2, 3, 4}, 19200, 4).Answered(4, 19200, kException).Over().lines());
    // The answered step still waits for COM1 to COM3 to fall silent.
    EXPECT_EQ(rig.EndTime(), SilentStepsBefore(19200) + kSilentStepMs.at(19200));
    EXPECT_EQ(rig.EndTime(), 1214u);
}

TEST(AutoDetectGoals, SixteenPortsWithNothingAnswering)
{
    DetectRig rig(kAllPorts);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_EQ(rig.monitor, Expect().SilentBefore(kAllPorts, 0).Over().lines());
    EXPECT_EQ(rig.EndTime(), 1373u);
    EXPECT_EQ(rig.probes.size(), 16u * 10u);
}

// Why each port's step failed, as the owner reads it during EndDetect: the
// library's cause for a port that did not open, none for one that did.
TEST(AutoDetectLine, APortThatDoesNotOpenIsReportedWithItsCause)
{
    DetectRig rig({1});
    rig.line.SetOpenFailure(2, OpenFailure::NoPermission);
    std::vector<std::pair<int, OpenFailure>> reported;
    QObject::connect(rig.detector.get(), &cAutoComm::EndDetect, rig.detector.get(),
                     [&](int port, int rate, bool) {
                         if (rate == 300 && port <= 3)
                             reported.emplace_back(port, rig.detector->StepOpenFailure());
                     });
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(reported, (std::vector<std::pair<int, OpenFailure>> {
                            {1, OpenFailure::None}, {2, OpenFailure::NoPermission}, {3, OpenFailure::NoSuchDevice}}));
}

TEST(AutoDetectLine, ProbesWithTheFixedFrameAtOneStopBitNoParityAndClosesTheWindowsPort)
{
    DetectRig rig({2, 16});
    // The window left COM2 open at two stop bits, even parity.
    ASSERT_EQ(rig.comm.OpenComm(2, 9600, 1, 2), 0);
    rig.line.ClearCalls();

    rig.detector->InitComm(&rig.comm, kProbe);
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.line.IsOpen(2));

    rig.detector->StartAutoDetect();
    ASSERT_TRUE(rig.RunToEnd());

    ASSERT_EQ(rig.line.Written().size(), 20u);
    for (const ByteFrame& written : rig.line.Written())
        EXPECT_EQ(BytesToHexText(written), "00 03 00 00 00 05 84 18");
    for (const auto& call : rig.line.CallsTo(SerialRoutine::Ioctl))
        EXPECT_EQ(call.args.at(2), 3) << "COM" << call.args.at(0) << " code " << call.args.at(1);
    EXPECT_FALSE(rig.AnyPortOpen()) << "every step closes the ports it opened, the last one too";
    EXPECT_FALSE(rig.comm.PortOpen()) << "the window's port stays closed";
}

TEST(AutoDetectLine, BytesWaitingOnAPortBeforeItsProbeAreNoAnswer)
{
    DetectRig rig({2});
    rig.line.Feed(2, kReply);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, Expect().SilentBefore({2}, 0).Over().lines());
}

TEST(AutoDetectLine, APortPulledDuringTheWaitEndsItsStepSilentAndIsNotTriedAgain)
{
    DetectRig rig({2, 3});
    rig.Start();
    ASSERT_TRUE(rig.RunUntilLine(NotOpenedLine(16, 300)));
    ASSERT_TRUE(rig.clock.Step()); // the 600 step: its probes are out
    ASSERT_TRUE(rig.line.IsOpen(2));
    rig.line.Unplug(2);
    ASSERT_TRUE(rig.RunToEnd());

    Expect expect;
    expect.Step(300, kAllPorts, {2, 3}).Step(600, {2, 3});
    for (int rate : kRates) {
        if (rate > 600)
            expect.Step(rate, {3});
    }
    EXPECT_EQ(rig.monitor, expect.Over().lines());
}

TEST(AutoDetectLine, BytesThatBeginAnAnswerHoldTheStepUntilTheLongestAnswerIsDue)
{
    // 01 03 0A: the start of a 15-byte answer, which never completes. The
    // step waits for it past the 484 ms in which an answer must begin, to
    // the 8 + 15 characters' 766.667 ms on the wire plus the turnaround.
    DetectRig rig({1});
    rig.Transmitter(1, 300, ByteFrame(kReply.begin(), kReply.begin() + 3));
    rig.Start();
    ASSERT_TRUE(rig.RunUntilLine(NotOpenedLine(16, 300)));
    EXPECT_EQ(rig.EndTime(), 817u);
    EXPECT_EQ(rig.monitor, Expect().Step(300, kAllPorts, {1}).lines());
}

TEST(AutoDetectLine, AnAnswerBegunInTimeIsTakenWhenItsLastByteComes)
{
    DetectRig rig({1});
    rig.Transmitter(1, 300, ByteFrame(kReply.begin(), kReply.begin() + 3));
    rig.Transmitter(1, 300, ByteFrame(kReply.begin() + 3, kReply.end()), 700);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, Expect().Answered(1, 300, kReply).Over().lines());
    // At the first look after its last byte, within one poll interval.
    EXPECT_GE(rig.EndTime(), 700u);
    EXPECT_LT(rig.EndTime(), 700u + static_cast<std::uint32_t>(cAutoComm::kPollInterval.count()));
}

struct AnswerCase {
    const char* name;
    std::set<std::int32_t> openable;
    std::int32_t port;
    std::int32_t rate;
    ByteFrame sent;  // what the unit's side puts on the line
    ByteFrame shown; // the answer the run reports
    bool echo = false;
    std::uint32_t delayMs = 0;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerInItsWait : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerInItsWait, EndsTheRunAtThatStepWithTheAnswersBytes)
{
    const AnswerCase& c = GetParam();
    DetectRig rig(c.openable);
    rig.Transmitter(c.port, c.rate, c.sent, c.delayMs, c.echo);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_EQ(rig.monitor,
              Expect().SilentBefore(c.openable, c.rate, c.port).Answered(c.port, c.rate, c.shown).Over().lines());
    EXPECT_EQ(rig.foundPort, c.port);
    EXPECT_EQ(rig.foundRate, c.rate);
    EXPECT_EQ(rig.detector->ComPort(), c.port);
    EXPECT_EQ(rig.detector->Baudrate(), c.rate);
    EXPECT_FALSE(rig.AnyPortOpen());
    EXPECT_FALSE(rig.detector->StepTimer()->isActive());
}

ByteFrame Joined(ByteFrame first, const ByteFrame& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(Detect, AnswerInItsWait,
    ::testing::Values(
        AnswerCase{"At300", {1}, 1, 300, kReply, kReply},
        AnswerCase{"At600", {1}, 1, 600, kReply, kReply},
        AnswerCase{"At1200", {1}, 1, 1200, kReply, kReply},
        AnswerCase{"At2400", {1}, 1, 2400, kReply, kReply},
        AnswerCase{"At9600", {1}, 1, 9600, kReply, kReply},
        AnswerCase{"At19200", {2}, 2, 19200, kReply, kReply},
        AnswerCase{"At57600", {1}, 1, 57600, kReply, kReply},
        AnswerCase{"At115200", {1}, 1, 115200, kReply, kReply},
        AnswerCase{"OnlyCom3AndCom5Listed", {3, 5}, 3, 1200, kReply, kReply},
        AnswerCase{"OnTheHigherOfTwoOpenPorts", {2, 7}, 7, 4800, kReply, kReply},
        AnswerCase{"ExceptionReply", {1}, 1, 600, kException, kException},
        AnswerCase{"AfterTheAdaptersEcho", {1}, 1, 1200, kReply, kReply, true},
        AnswerCase{"AfterJunk", {1}, 1, 2400, Joined({0xFF, 0x00}, kException), kException},
        AnswerCase{"WithNoiseAfterIt", {1}, 1, 2400, Joined(kException, {0x00}), kException},
        // 400 ms of the 484 in which an answer at 300 must begin.
        AnswerCase{"LateInItsWait", {1}, 1, 300, kReply, kReply, false, 400}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoAnswerCase {
    const char* name;
    ByteFrame sent;
    bool echo = false;
};

void PrintTo(const NoAnswerCase& c, std::ostream* os) { *os << c.name; }

class BytesThatAnswerNothing : public ::testing::TestWithParam<NoAnswerCase> {};

TEST_P(BytesThatAnswerNothing, AreNoAnswerAndTheRunGoesOn)
{
    DetectRig rig({1});
    rig.Transmitter(1, 600, GetParam().sent, 0, GetParam().echo);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, Expect().SilentBefore({1}, 0).Over().lines());
    EXPECT_EQ(rig.foundPort, 0);
}

ByteFrame WithWrongCrc(ByteFrame frame)
{
    frame.back() ^= 0xFF;
    return frame;
}

INSTANTIATE_TEST_SUITE_P(Detect, BytesThatAnswerNothing,
    ::testing::Values(
        NoAnswerCase{"OneByte", ByteFrame{0x00}},
        NoAnswerCase{"WrongCrc", WithWrongCrc(kReply)},
        NoAnswerCase{"TheEchoAlone", ByteFrame{}, true},
        NoAnswerCase{"AnotherFunction", BuildRequestFrame("01 04 02 00 01").value()},
        NoAnswerCase{"AShortRead", BuildRequestFrame("01 03 02 00 01").value()}),
    [](const auto& info) { return std::string(info.param.name); });

// The probe is the same at every rate, so an answer that comes after its
// step's wait answers a later step's probe as well; on a real line it would
// come at the earlier rate and not pass the reply check there.
TEST(AnswerAfterItsWait, IsReportedWithTheStepItArrivesIn)
{
    DetectRig rig({2});
    // Sent at 751 ms with the 1200 probe, in by 951 ms: inside the 2400
    // step, which runs from 910 to 1015 ms.
    rig.Transmitter(2, 1200, kReply, 200);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_EQ(rig.monitor, Expect().SilentBefore({2}, 2400, 2).Answered(2, 2400, kReply).Over().lines());
    EXPECT_EQ(rig.foundRate, 2400);
}

TEST(AnswerAfterItsWait, AfterTheLastStepTheRunEndsWithoutIt)
{
    DetectRig rig({2});
    rig.Transmitter(2, 115200, kReply, 100);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, Expect().SilentBefore({2}, 0).Over().lines());
}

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
                               .Step(300, kAllPorts, {3, 5})
                               .Silent(3, {600})
                               .Answered(5, 600, kReply)
                               .Answered(3, 1200, kReply)
                               .Over()
                               .lines());
    EXPECT_EQ(rig.foundPort, 3);
    EXPECT_EQ(rig.foundRate, 1200);
    EXPECT_FALSE(rig.AnyPortOpen());
}

TEST(AutoDetectOwner, ASecondRunOnTheSameObjectStartsAgainFromCom1)
{
    DetectRig rig({3, 5});
    rig.Transmitter(3, 1200);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    const Lines firstRun = rig.monitor;
    ASSERT_EQ(firstRun.front(), StartLine(1, 300));

    rig.monitor.clear();
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, firstRun);
}

TEST(AutoDetectOwner, ARunStartedAfreshInsideAReportBeginsAgainAtCom1)
{
    DetectRig rig({2, 3});
    bool restarted = false;
    rig.onStartDetect = [&](int port, int rate) {
        if (!restarted && port == 2 && rate == 600) {
            restarted = true;
            rig.detector->StartAutoDetect();
        }
    };
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    Lines expected = Expect().Step(300, kAllPorts, {2, 3}).lines();
    expected.push_back(StartLine(2, 600));
    const Lines secondRun = Expect().SilentBefore({2, 3}, 0).Over().lines();
    expected.insert(expected.end(), secondRun.begin(), secondRun.end());
    EXPECT_EQ(rig.monitor, expected);
    EXPECT_FALSE(rig.AnyPortOpen());
}

TEST(AutoDetectRelease, AReleasedDetectorClosesItsPortsAndDoesNothingMore)
{
    DetectRig rig({2, 3});
    rig.Start();
    ASSERT_TRUE(rig.RunUntilLine(NotOpenedLine(16, 300)));
    ASSERT_TRUE(rig.clock.Step());
    ASSERT_TRUE(rig.line.IsOpen(2));
    ASSERT_TRUE(rig.line.IsOpen(3));

    rig.detector.reset();
    EXPECT_FALSE(rig.AnyPortOpen());
    const Lines before = rig.monitor;
    const auto opens = rig.line.CallsTo(SerialRoutine::Open).size();
    rig.clock.RunFor(5000);
    EXPECT_EQ(rig.monitor, before);
    EXPECT_EQ(rig.line.CallsTo(SerialRoutine::Open).size(), opens);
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
    EXPECT_FALSE(rig.AnyPortOpen());
}

TEST(AutoDetectRelease, ReleasedInsideAStepsReportTheRunGoesNoFurther)
{
    DetectRig rig({2, 3});
    rig.onStartDetect = [&](int port, int rate) {
        if (port == 2 && rate == 600)
            rig.detector.reset();
    };
    rig.Start();
    ASSERT_TRUE(rig.clock.RunUntil([&] { return rig.detector == nullptr; }));

    EXPECT_EQ(rig.monitor.back(), StartLine(2, 600));
    EXPECT_FALSE(rig.AnyPortOpen());
    const auto opens = rig.line.CallsTo(SerialRoutine::Open).size();
    rig.clock.RunFor(5000);
    EXPECT_EQ(rig.line.CallsTo(SerialRoutine::Open).size(), opens);
}

// Ports whose library says when bytes come: the run goes on in simulated
// time with the port objects' notices handed over after every timer, as the
// event loop would. A step then ends as its last answer comes, not at the
// next look (at 102 ms a poll every 5 ms would end it at 105), and a step
// that nothing answers still waits as long as on a polled line.
class AutoDetectOnArrival : public ::testing::Test {
protected:
    static bool RunToEnd(DetectRig& rig)
    {
        rig.line.AnnounceArrivals(true);
        rig.Start();
        for (int step = 0; step < 100000 && !rig.Finished(); ++step) {
            QCoreApplication::sendPostedEvents();
            if (!rig.Finished() && !rig.clock.Step())
                return false;
        }
        return rig.Finished();
    }
};

TEST_F(AutoDetectOnArrival, AnAnswerEndsItsStepAsItsLastByteComes)
{
    DetectRig rig({1});
    rig.Transmitter(1, 300, kReply, 102);
    ASSERT_TRUE(RunToEnd(rig));
    EXPECT_EQ(rig.monitor, Expect().Answered(1, 300, kReply).Over().lines());
    EXPECT_EQ(rig.EndTime(), 102u);
    EXPECT_FALSE(rig.AnyPortOpen());
}

TEST_F(AutoDetectOnArrival, SilentStepsWaitAsLongAsOnAPolledLine)
{
    DetectRig rig(kAllPorts);
    ASSERT_TRUE(RunToEnd(rig));
    EXPECT_EQ(rig.monitor, Expect().SilentBefore(kAllPorts, 0).Over().lines());
    EXPECT_EQ(rig.EndTime(), 1373u);
}

} // namespace
