#include "line/FittedWait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct FitCase {
    const char* name;
    std::vector<std::chrono::microseconds> answers;
    std::chrono::microseconds wait;
    bool fitted;
};

// Fixed 50 ms, floor 2 ms. The window holds 10: nearest rank makes its
// 99th percentile the slowest of them.
const FitCase kFits[] = {
    {"NothingAnsweredKeepsTheFixedWait", {}, 50ms, false},
    {"ThreeTimesTheSlowest", {1ms, 4ms, 2ms}, 12ms, true},
    {"NeverUnderTheFloor", {0us, 300us}, 2ms, true},
    // 12 answers: the two oldest (40 ms) have left the window of 10.
    {"OnlyTheRecentCount", {40ms, 40ms, 1ms, 1ms, 1ms, 1ms, 1ms, 1ms, 1ms, 1ms, 1ms, 5ms}, 15ms, true},
};

class Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Fit, WaitsAsWorkedOut)
{
    LineFigures figures(10);
    ArrivalTime at {0};
    for (const auto time : GetParam().answers) {
        figures.Record({1, Outcome::Answer, false, at, at + time, 0us});
        at += 1s;
    }
    const FittedTurnaround fit = FitTurnaround(figures, 50ms, 2ms);
    EXPECT_EQ(fit.wait, GetParam().wait);
    EXPECT_EQ(fit.fitted, GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(FittedWait, Fit, testing::ValuesIn(kFits),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// A unit turning slower, one answer after the other: each wait covers the
// next answer as long as it is less than three times the slowest before.
TEST(FittedWait, GrowsWithAUnitTurningSlow)
{
    LineFigures figures(10);
    ArrivalTime at {0};
    std::chrono::microseconds response = 2ms;
    std::chrono::microseconds last {0};
    for (int i = 0; i < 20; ++i) {
        const auto wait = FitTurnaround(figures, 50ms, 2ms).wait;
        ASSERT_GE(wait, response) << "answer " << i << " would be missed";
        figures.Record({1, Outcome::Answer, false, at, at + response, 0us});
        at += 1s;
        last = response;
        response = response * 3 / 2;
    }
    EXPECT_GT(last, 1s) << "the unit did turn slow";
    EXPECT_EQ(FitTurnaround(figures, 50ms, 2ms).wait, 3 * last);
}

} // namespace
