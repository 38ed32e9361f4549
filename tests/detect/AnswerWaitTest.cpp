#include "detect/cAutoComm.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using std::chrono::microseconds;

struct WaitCase {
    std::size_t probe;
    std::size_t answer;
    std::int32_t rate;
    microseconds begun;
    microseconds complete;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.probe << "+" << c.answer << " bytes at " << c.rate; }

class AnswerWaitOf : public ::testing::TestWithParam<WaitCase> {};

TEST_P(AnswerWaitOf, IsTheExchangesWireTimeAndTheTurnaround)
{
    const WaitCase& c = GetParam();
    const AnswerWait wait = AnswerWaitAt(c.probe, c.answer, c.rate);
    EXPECT_EQ(wait.begun.count(), c.begun.count());
    EXPECT_EQ(wait.complete.count(), c.complete.count());
}

// Ten bits a character, up to the next microsecond, plus 50 ms: begun with
// a 5-byte exception as the answer, complete with the longest answer.
INSTANTIATE_TEST_SUITE_P(Detect, AnswerWaitOf,
    ::testing::Values(
        // The window's probe (8 bytes, answered by 15) over the run's rates.
        WaitCase{8, 15, 300, microseconds(483334), microseconds(816667)},
        WaitCase{8, 15, 1200, microseconds(158334), microseconds(241667)},
        WaitCase{8, 15, 9600, microseconds(63542), microseconds(73959)},
        WaitCase{8, 15, 19200, microseconds(56771), microseconds(61980)},
        WaitCase{8, 15, 115200, microseconds(51129), microseconds(51997)},
        // A write's answer (8 bytes) is longer than an exception.
        WaitCase{8, 8, 9600, microseconds(63542), microseconds(66667)},
        // An answer shorter than an exception bounds both.
        WaitCase{8, 3, 1000, microseconds(160000), microseconds(160000)},
        // A rate that cannot be divided by leaves the turnaround.
        WaitCase{8, 15, 0, microseconds(50000), microseconds(50000)}));

} // namespace
