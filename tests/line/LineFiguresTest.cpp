#include "ExpectedFigures.h"

#include "line/LineFigures.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace std::chrono_literals;

namespace {

// An exchange whose answer began `response` after the request's last bit
// and took `wire` on the line; the request went out at `at`.
ExchangeRecord Timed(std::uint8_t station, Outcome outcome, std::chrono::microseconds at, std::chrono::microseconds response,
                     bool echo = false)
{
    constexpr auto kWire = 7ms;
    return {station, outcome, echo, ArrivalTime(at), ArrivalTime(at + response + kWire), kWire};
}

ExchangeRecord Untimed(std::uint8_t station, Outcome outcome, std::chrono::microseconds at)
{
    return {station, outcome, false, ArrivalTime(at), ArrivalTime(at + 100ms), 0us};
}

// A short working session on a line: station 1 answers in 3, 5 and 10 ms,
// refuses once in 4 ms, misses once, echoes once, and a write of it comes
// back as a lone copy; station 2 answers once in 20 ms and misses once.
// Between them: two spoilt CRCs and a late answer of station 1, a frame
// from station 9 while 2 was asked, a stray byte and a frame nobody asked
// for, and an echo and "nothing" which are no frames to count here.
LineFigures Session()
{
    LineFigures figures;
    figures.Record(Timed(1, Outcome::Answer, 0ms, 3ms));
    figures.Record(Timed(1, Outcome::Answer, 100ms, 5ms));
    figures.Record(Timed(1, Outcome::Exception, 200ms, 4ms));
    figures.Record(Untimed(1, Outcome::NoAnswer, 300ms));
    figures.Record(Timed(1, Outcome::Answer, 400ms, 10ms, true));
    figures.Record(Untimed(1, Outcome::CopyOnly, 500ms));
    figures.Record(Timed(2, Outcome::Answer, 600ms, 20ms));
    figures.Record(Untimed(2, Outcome::NoAnswer, 700ms));
    figures.Dropped(1, ReplyFault::BadCrc);
    figures.Dropped(1, ReplyFault::BadCrc);
    figures.Dropped(1, ReplyFault::Late);
    figures.Dropped(2, ReplyFault::OtherStation);
    figures.Dropped(std::nullopt, ReplyFault::TooShort);
    figures.Dropped(std::nullopt, ReplyFault::Unrequested);
    figures.Dropped(1, ReplyFault::EchoOnly);
    figures.Dropped(1, ReplyFault::Empty);
    return figures;
}

// Worked out by hand from Session(). Times sorted: station 1 has 3, 4, 5,
// 10 (nearest rank of 4 samples: median the 2nd, 95th and 99th the 4th);
// the line 3, 4, 5, 10, 20 (median the 3rd, 95th and 99th the 5th).
const ExpectedFigures kExpected[] = {
    {"Line", std::nullopt, 8, 5, 1, 2, 1, 1, 1, 1, 2, 1, 4, 5, 5ms, 20ms, 20ms, 20ms},
    {"Station1", 1, 6, 4, 1, 1, 1, 1, 0, 0, 2, 0, 2, 4, 4ms, 10ms, 10ms, 10ms},
    {"Station2", 2, 2, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 20ms, 20ms, 20ms, 20ms},
};

class SessionFigures : public testing::TestWithParam<ExpectedFigures> {};

TEST_P(SessionFigures, CountsAndTimesAsWorkedOut)
{
    ExpectFigures(Session(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(LineFigures, SessionFigures, testing::ValuesIn(kExpected),
                         [](const testing::TestParamInfo<ExpectedFigures>& info) { return info.param.name; });

TEST(LineFigures, OnlyStationsHeardOfAreListed)
{
    const LineFigures figures = Session();
    ASSERT_EQ(figures.Stations().size(), 2U);
    EXPECT_EQ(figures.Stations().begin()->first, 1);
    EXPECT_EQ(figures.Stations().rbegin()->first, 2);
}

// 100 answers fed slowest first, 100 ms down to 1 ms: since the reset the
// median is the 50th smallest (50 ms), the 95th percentile the 95th, the
// 99th the 99th; the window of 10 holds the last ten fed, 10 ms down to 1.
TEST(LineFigures, WindowHoldsTheLastExchangesAndTheRestStaysCounted)
{
    LineFigures figures(10);
    for (int ms = 100; ms >= 1; --ms)
        figures.Record(Timed(3, Outcome::Answer, ms * 1s, std::chrono::milliseconds(ms)));
    const TimeSamples& times = figures.Stations().at(3).times;
    EXPECT_EQ(times.Recent(), (ResponseTimes {10, 5ms, 10ms, 10ms, 10ms}));
    EXPECT_EQ(times.SinceReset(), (ResponseTimes {100, 50ms, 95ms, 99ms, 100ms}));
}

// Past 1024 exact samples the times since the reset are kept in buckets 2 %
// wide: 20,000 answers of 1 to 20,000 us, once each, have by nearest rank a
// median of 10,000 us, a 95th percentile of 19,000 and a 99th of 19,800;
// each comes out at most 2 % high, never low, and the worst exact. The
// recent window stays exact: the last ten, 19,991 to 20,000 us.
TEST(LineFigures, ALongRunIsKeptInBucketsWithinTwoPercent)
{
    LineFigures figures(10);
    for (int us = 1; us <= 20000; ++us)
        figures.Record(Timed(5, Outcome::Answer, us * 1s, std::chrono::microseconds(us)));
    const ResponseTimes all = figures.Stations().at(5).times.SinceReset();
    EXPECT_EQ(all.samples, 20000U);
    EXPECT_EQ(all.worst, 20000us);
    const std::pair<std::chrono::microseconds, std::chrono::microseconds> ranks[] = {
        {all.median, 10000us}, {all.p95, 19000us}, {all.p99, 19800us}};
    for (const auto& [got, exact] : ranks) {
        EXPECT_GE(got, exact);
        EXPECT_LE(got.count(), exact.count() * 102 / 100);
    }
    EXPECT_EQ(figures.Stations().at(5).times.Recent(), (ResponseTimes {10, 19995us, 20000us, 20000us, 20000us}));
}

using Tally = TimeSamples::Tally;

// Against the bounds 1, 2, 5, 10, 20 ms ... 1 s: station 1's 3, 4, 5 and
// 10 ms (a time on a bound is at most it), the line's with 2's 20 ms too;
// the sums 22 ms and 42 ms.
TEST(LineFigures, TalliesTheTimesAtTheFixedBounds)
{
    const LineFigures figures = Session();
    EXPECT_EQ(figures.Stations().at(1).times.Counted().atMost, (std::array<std::uint64_t, 10> {0, 0, 3, 4, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(figures.Stations().at(1).times.Counted().count, 4U);
    EXPECT_EQ(figures.Stations().at(1).times.Counted().sum, 22ms);
    EXPECT_EQ(figures.Line().times.Counted().atMost, (std::array<std::uint64_t, 10> {0, 0, 3, 4, 5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(figures.Line().times.Counted().sum, 42ms);
    EXPECT_EQ(figures.Stations().at(2).times.Counted().atMost.at(3), 0U);
}

// The tally stays exact where the percentiles go to buckets: 1 to 20,000
// us once each are 1,000 at most 1 ms, 2,000 at most 2 ms ... all 20,000
// from 20 ms on; their sum is 20,000 x 20,001 / 2 us. A time past the last
// bound is only in the count.
TEST(LineFigures, TheTallyIsExactPastTheExactSamples)
{
    LineFigures figures;
    for (int us = 1; us <= 20000; ++us)
        figures.Record(Timed(5, Outcome::Answer, us * 1s, std::chrono::microseconds(us)));
    figures.Record(Timed(5, Outcome::Answer, 30000s, 3s));
    const Tally& tally = figures.Stations().at(5).times.Counted();
    EXPECT_EQ(tally.atMost, (std::array<std::uint64_t, 10> {1000, 2000, 5000, 10000, 20000, 20000, 20000, 20000, 20000, 20000}));
    EXPECT_EQ(tally.count, 20001U);
    EXPECT_EQ(tally.sum, std::chrono::microseconds(200010000) + 3s);
}

TEST(LineFigures, ResponseTimeLeavesTheAnswersWireTimeOutAndNeverGoesBelowZero)
{
    // Answer complete 30 ms after the last bit, 22 ms of it on the wire.
    EXPECT_EQ(LineFigures::ResponseTime({1, Outcome::Answer, false, ArrivalTime(10ms), ArrivalTime(40ms), 22ms}), 8ms);
    // Taken sooner than its own wire time allows (a coarse clock): zero.
    EXPECT_EQ(LineFigures::ResponseTime({1, Outcome::Exception, false, ArrivalTime(10ms), ArrivalTime(14ms), 5ms}), 0us);
    EXPECT_EQ(LineFigures::ResponseTime({1, Outcome::CopyOnly, false, ArrivalTime(10ms), ArrivalTime(40ms), 8ms}), std::nullopt);
    EXPECT_EQ(LineFigures::ResponseTime({1, Outcome::NoAnswer, false, ArrivalTime(10ms), ArrivalTime(40ms), 0ms}), std::nullopt);
}

// A late answer is counted late, and its time, when known, is among its
// station's and the line's: 2 ms and 30 ms sorted, nearest rank.
TEST(LineFigures, LateAnswersTimeJoinsTheTimes)
{
    LineFigures figures;
    figures.Record(Timed(6, Outcome::Answer, 0ms, 2ms));
    figures.Record(Untimed(6, Outcome::NoAnswer, 10ms));
    figures.Dropped(6, ReplyFault::Late, 30ms);
    figures.Dropped(6, ReplyFault::Late);
    const StationFigures& six = figures.Stations().at(6);
    EXPECT_EQ(six.counts.late, 2U);
    EXPECT_EQ(six.times.SinceReset(), (ResponseTimes {2, 2ms, 30ms, 30ms, 30ms}));
    EXPECT_EQ(figures.Line().times.Recent(), (ResponseTimes {2, 2ms, 30ms, 30ms, 30ms}));
}

TEST(LineFigures, ResetForgetsEverything)
{
    LineFigures figures = Session();
    EXPECT_FALSE(figures.Empty());
    figures.Reset();
    EXPECT_TRUE(figures.Empty());
    EXPECT_TRUE(figures.Stations().empty());
    EXPECT_EQ(figures.Line().counts.Garbled(), 0U);
    EXPECT_EQ(figures.Line().times.SinceReset().samples, 0U);
    EXPECT_EQ(figures.Line().times.Counted().count, 0U);
    EXPECT_EQ(figures.Line().times.Counted().atMost.back(), 0U);
    figures.Record(Timed(4, Outcome::Answer, 0ms, 6ms));
    EXPECT_EQ(figures.Line().times.Recent().median, 6ms);
    EXPECT_EQ(figures.Stations().at(4).counts.requests, 1U);
}

} // namespace
