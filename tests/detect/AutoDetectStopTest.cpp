#include "DetectRig.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr int kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

// The silent steps of a run up to and including (port, rate).
Expect StepsThrough(const std::set<std::int32_t>& openable, int port, int rate)
{
    Expect expect;
    for (int p = 1; p <= port; ++p) {
        for (int r : kRates) {
            expect.Silent(p, {r});
            if ((p == port && r == rate) || openable.count(p) == 0)
                break;
        }
    }
    return expect;
}

// Where in a run the stop comes.
enum class StopAt {
    BeforeTheFirstTick,
    InStartDetect,        // the window's handler of the step's first notification
    WhileTheLoopRuns,     // a click handled while the step lets the message loop run
    DuringTheAnswerWait,
    BetweenSteps,         // after one step's EndDetect, before the next begins
};

struct StopCase {
    const char* name;
    StopAt when;
    // The last step the run makes; port 0: none.
    int lastPort;
    int lastRate;
};

void PrintTo(const StopCase& row, std::ostream* out)
{
    *out << row.name;
}

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRun, EndsAfterTheCurrentStepWithThePortClosed)
{
    const StopCase& row = GetParam();
    const std::set<std::int32_t> openable{2};
    DetectRig rig(openable);
    bool stopped = false;
    rig.onStartDetect = [&](int port, int rate) {
        if (port != 2 || rate != 600)
            return;
        if (row.when == StopAt::InStartDetect)
            stopped = rig.detector->Stop();
        if (row.when == StopAt::WhileTheLoopRuns)
            QMetaObject::invokeMethod(&rig.poll, [&] { stopped = rig.detector->Stop(); }, Qt::QueuedConnection);
    };
    rig.Start();
    if (row.when == StopAt::BeforeTheFirstTick)
        stopped = rig.detector->Stop();
    if (row.when == StopAt::DuringTheAnswerWait) {
        ASSERT_TRUE(rig.clock.RunUntil([&] { return !rig.monitor.empty() && rig.monitor.back() == StartLine(2, 600); }));
        ASSERT_TRUE(rig.comm.PortOpen());
        stopped = rig.detector->Stop();
    }
    if (row.when == StopAt::BetweenSteps) {
        ASSERT_TRUE(rig.clock.RunUntil(
            [&] { return !rig.monitor.empty() && rig.monitor.back() == EndLine(2, 300, false); }));
        stopped = rig.detector->Stop();
    }
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_TRUE(stopped);
    Expect expected = row.lastPort == 0 ? Expect() : StepsThrough(openable, row.lastPort, row.lastRate);
    EXPECT_EQ(rig.monitor, expected.Over().lines());
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.timer1.isActive());
    EXPECT_FALSE(rig.detector->Running());
    // Nothing more happens once the run is over.
    const auto opens = rig.line.CallsTo(SerialRoutine::Open).size();
    rig.clock.RunFor(5000);
    EXPECT_EQ(rig.line.CallsTo(SerialRoutine::Open).size(), opens);
}

INSTANTIATE_TEST_SUITE_P(
    Detect, StoppedRun,
    ::testing::Values(StopCase{"BeforeTheFirstTickNoStepIsMade", StopAt::BeforeTheFirstTick, 0, 0},
                      StopCase{"InStartDetectTheStepStillRuns", StopAt::InStartDetect, 2, 600},
                      StopCase{"WhileTheStepRunsTheLoopTheStepStillRuns", StopAt::WhileTheLoopRuns, 2, 600},
                      StopCase{"DuringTheAnswerWaitTheWaitRunsOut", StopAt::DuringTheAnswerWait, 2, 600},
                      StopCase{"BetweenStepsNoFurtherStep", StopAt::BetweenSteps, 2, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoDetectStop, AnAnswerInTheStoppedStepIsStillReported)
{
    DetectRig rig({2});
    rig.Transmitter(2, 600);
    rig.onStartDetect = [&](int port, int rate) {
        if (port == 2 && rate == 600)
            rig.detector->Stop();
    };
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, Expect().Dead(1, 1).Silent(2, {300}).Answered(2, 600, kReply).Over().lines());
    EXPECT_EQ(rig.foundPort, 2);
    EXPECT_EQ(rig.foundRate, 600);
}

TEST(AutoDetectStop, OutsideARunItDoesNothingAndTheNextRunGoesTheWholeWay)
{
    DetectRig rig({2});
    EXPECT_FALSE(rig.detector->Running());
    EXPECT_FALSE(rig.detector->Stop()) << "before any run";

    rig.Start();
    EXPECT_TRUE(rig.detector->Running());
    EXPECT_TRUE(rig.detector->Stop());
    EXPECT_FALSE(rig.detector->Stop()) << "a stop already on its way";
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_FALSE(rig.detector->Stop()) << "after the run";
    EXPECT_TRUE(rig.line.CallsTo(SerialRoutine::Open).empty());

    // A stop belongs to its run: the next one is not cut short by it.
    rig.monitor.clear();
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, Expect()
                                 .Dead(1, 1)
                                 .Silent(2, {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200})
                                 .Dead(3, 16)
                                 .Over()
                                 .lines());
}

} // namespace
