#include "detect/cAutoComm.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct WaitCase {
    std::size_t bytes;
    std::int32_t rate;
    std::int32_t waitMs;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.bytes << " bytes at " << c.rate; }

class AnswerWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(AnswerWait, IsFourAndAHalfProbeTimesAtLeast100PlusTheEndOfFrameLatency)
{
    EXPECT_EQ(AnswerWaitMs(GetParam().bytes, GetParam().rate), GetParam().waitMs);
}

INSTANTIATE_TEST_SUITE_P(Detect, AnswerWait,
    ::testing::Values(
        // The 8-byte probe over the detection rates.
        WaitCase{8, 300, 1400}, WaitCase{8, 600, 800}, WaitCase{8, 1200, 500}, WaitCase{8, 2400, 350},
        WaitCase{8, 4800, 300}, WaitCase{8, 9600, 300}, WaitCase{8, 56000, 300}, WaitCase{8, 115200, 300},
        // Exact halves: 562.5 goes down and 1687.5 up, to the even neighbour.
        WaitCase{1, 80, 762}, WaitCase{3, 80, 1888},
        // Just at the floor and just above it.
        WaitCase{8, 3600, 300}, WaitCase{9, 4000, 301},
        // A rate that cannot be divided by is held at the floor.
        WaitCase{8, 0, 300}));

} // namespace
