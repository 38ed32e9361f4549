/*
 * Checks that Stop() lets the detection step under way finish and report, tries no later rate and
 * leaves the ports closed. The parameterized test drives a DetectRig in simulated time to a chosen
 * moment, calls Stop(), runs on to the closing line and compares the monitor with text built by
 * Expect. Two further tests cover an answer in the stopped step and calls to Stop() outside a run.
 */
#include "DetectRig.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const std::set<int> kAllPorts = Expect::AllPorts();

// The silent steps of a run up to and including the step at `rate`.
Expect StepsThrough(const std::set<int>& openable, int rate)
{
    Expect expect;
    for (int r : kRates) {
        // With ports 2 and 3 openable and rate 600, this gives all 16 ports at 300, then only 2
        // and 3 at 600.
        expect.Step(r, r == 300 ? kAllPorts : openable, openable);
        if (r == rate)
            break;
    }
    return expect;
}

// Where in a run the stop comes.
enum class StopAt {
    BeforeTheFirstTick,
    InStartDetect,       // the window's handler of a step's report
    DuringTheAnswerWait, // the step's probes are out
    BetweenSteps,        // after one step's report, before the next begins
};

struct StopCase {
    const char* name;
    StopAt when;
    // The last step the run makes; 0: none.
    int lastRate;
};

void PrintTo(const StopCase& row, std::ostream* out)
{
    *out << row.name;
}

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRun, EndsAfterTheCurrentStepWithThePortsClosed)
{
    const StopCase& row = GetParam();
    const std::set<int> openable{2, 3};
    DetectRig rig(openable);
    bool stopped = false;
    rig.onStartDetect = [&](int port, int rate) {
        // COM2 is the first of the two open ports, so COM3's report at 600 is still to come; the
        // expected text includes it.
        if (row.when == StopAt::InStartDetect && port == 2 && rate == 600)
            stopped = rig.detector->Stop();
    };
    rig.Start();
    if (row.when == StopAt::BeforeTheFirstTick)
        stopped = rig.detector->Stop();
    if (row.when == StopAt::DuringTheAnswerWait) {
        // Port 16's line is the last of the 300 step, so the next timer to fire begins the 600
        // step.
        ASSERT_TRUE(rig.RunUntilLine(NotOpenedLine(16, 300)));
        ASSERT_TRUE(rig.clock.Step());
        ASSERT_TRUE(rig.line.IsOpen(2));
        stopped = rig.detector->Stop();
    }
    if (row.when == StopAt::BetweenSteps) {
        ASSERT_TRUE(rig.RunUntilLine(NotOpenedLine(16, 300)));
        stopped = rig.detector->Stop();
    }
    ASSERT_TRUE(rig.RunToEnd());

    EXPECT_TRUE(stopped);
    // A lastRate of 0 leaves the expectation empty, so the closing line alone must appear.
    Expect expected = row.lastRate == 0 ? Expect() : StepsThrough(openable, row.lastRate);
    EXPECT_EQ(rig.monitor, expected.Over().lines());
    EXPECT_FALSE(rig.AnyPortOpen());
    EXPECT_FALSE(rig.detector->StepTimer()->isActive());
    EXPECT_FALSE(rig.detector->Running());
    // Nothing more happens once the run is over.
    const auto opens = rig.line.CallsTo(SerialRoutine::Open).size();
    // Longer than a whole silent run, so a timer left active would fire within it.
    rig.clock.RunFor(5000);
    EXPECT_EQ(rig.line.CallsTo(SerialRoutine::Open).size(), opens);
}

INSTANTIATE_TEST_SUITE_P(
    Detect, StoppedRun,
    ::testing::Values(StopCase{"BeforeTheFirstTickNoStepIsMade", StopAt::BeforeTheFirstTick, 0},
                      StopCase{"InAStepsReportTheReportIsFinished", StopAt::InStartDetect, 600},
                      StopCase{"DuringTheAnswerWaitTheWaitRunsOut", StopAt::DuringTheAnswerWait, 600},
                      StopCase{"BetweenStepsNoFurtherStep", StopAt::BetweenSteps, 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoDetectStop, AnAnswerInTheStoppedStepIsStillReported)
{
    DetectRig rig({2});
    rig.Transmitter(2, 600);
    rig.Start();
    ASSERT_TRUE(rig.RunUntilLine(NotOpenedLine(16, 300)));
    ASSERT_TRUE(rig.clock.Step());
    // The transmitter has no delay: its answer was fed as the probe was written, before this call.
    rig.detector->Stop();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, Expect().Step(300, kAllPorts, {2}).Answered(2, 600, kReply).Over().lines());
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
    // The monitor has to be empty here, because RunToEnd() would return at once on the first run's
    // closing line.
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    EXPECT_EQ(rig.monitor, Expect().SilentBefore({2}, 0).Over().lines());
}

} // namespace
