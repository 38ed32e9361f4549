// Round ticks for the trend's temperature axis: steps worked out by hand
// from the 1, 2, 5 series, at the boundaries where one step gives way to
// the next.
#include "trend/RoundTicks.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace {

struct TicksCase {
    const char* name;
    double span;
    int most;
    double step;
    int decimals;
};

void PrintTo(const TicksCase& row, std::ostream* out)
{
    *out << row.name;
}

class RoundTicksTable : public ::testing::TestWithParam<TicksCase> {};

TEST_P(RoundTicksTable, TheSmallestRoundStepThatFits)
{
    const RoundTicks ticks = RoundTicksFor(GetParam().span, GetParam().most);
    EXPECT_DOUBLE_EQ(ticks.step, GetParam().step);
    EXPECT_EQ(ticks.decimals, GetParam().decimals);
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTicksTable,
    ::testing::Values(
        // 19.3 to 30.9 (the drifting simulator): 1 would make 12 steps.
        TicksCase {"DriftingSimulator", 11.6, 6, 2, 0},
        TicksCase {"ExactlyTheMostSteps", 6, 6, 1, 0},
        TicksCase {"JustOverTheMostSteps", 6.01, 6, 2, 0},
        TicksCase {"PastTwoIsFive", 12.5, 6, 5, 0},
        TicksCase {"PastFiveIsTheNextDecade", 30.5, 6, 10, 0},
        TicksCase {"TensOfDegrees", 250, 6, 50, 0},
        // The automatic scale's least span: a degree around a steady reading.
        TicksCase {"OneDegree", 1, 6, 0.2, 1},
        TicksCase {"TenthsExactly", 0.6, 6, 0.1, 1},
        TicksCase {"Hundredths", 0.03, 6, 0.005, 3},
        TicksCase {"FewerStepsAllowed", 1, 2, 0.5, 1},
        TicksCase {"Nothing", 0, 6, 1, 0},
        TicksCase {"Backwards", -3, 6, 1, 0},
        TicksCase {"NotANumber", std::numeric_limits<double>::quiet_NaN(), 6, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
