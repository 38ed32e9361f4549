/*
 * Checks the arithmetic that turns a character's bit count and a baud rate into microseconds on
 * the wire, and into the silence that ends a frame. A table of line settings goes through both
 * functions, and two plain tests cover the bits per character and the rounding.
 */
#include "serial/WireTime.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using std::chrono::microseconds;

struct LineCase {
    double bits;
    // Zero is allowed: the wire time is then 0 and the silence stays at its floor.
    std::int32_t baud;
    microseconds character; // one character on the wire
    microseconds silence;   // the end of a frame
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.bits << " bits at " << c.baud; }

class LineTiming : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTiming, FollowsTheRateAndKeepsTheSilenceFloor)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(WireTime(1, c.bits, c.baud).count(), c.character.count());
    // For 11 bits at 2400, 3.5 * 4584 is 16044, so the floor of 20000 wins.
    EXPECT_EQ(EndOfFrameSilence(c.bits, c.baud).count(), c.silence.count());
}

// 3.5 characters of the rounded-up character time; 20 ms at the least.
INSTANTIATE_TEST_SUITE_P(Serial, LineTiming,
    ::testing::Values(LineCase{10, 300, microseconds(33334), microseconds(116669)},
                      LineCase{10, 1200, microseconds(8334), microseconds(29169)},
                      LineCase{11, 2400, microseconds(4584), microseconds(20000)},
                      LineCase{10, 9600, microseconds(1042), microseconds(20000)},
                      LineCase{10, 0, microseconds(0), microseconds(20000)}));

TEST(WireTime, ACharacterIsStartDataParityAndStopBits)
{
    EXPECT_EQ(BitsPerCharacter(false, 1.0), 10.0); // 8N1
    EXPECT_EQ(BitsPerCharacter(true, 1.0), 11.0);  // 8E1, 8O1
    EXPECT_EQ(BitsPerCharacter(false, 2.0), 11.0); // 8N2
    EXPECT_EQ(BitsPerCharacter(true, 2.0), 12.0);
    EXPECT_EQ(BitsPerCharacter(false, 1.5), 10.5);
}

// Rounding each character before adding would give 13 * 33334 = 433342.
TEST(WireTime, CountsEveryCharacterAndRoundsUpOnce)
{
    // 13 characters at 300 bit/s: 433333.3 µs.
    EXPECT_EQ(WireTime(13, 10, 300).count(), 433334);
    EXPECT_EQ(WireTime(0, 10, 300).count(), 0);
}

} // namespace
