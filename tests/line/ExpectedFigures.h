#pragma once

// One row of figures worked out by hand, and its check against what a
// LineFigures holds: shared by the tests of the figures and of the masters
// that feed them.

#include "line/LineFigures.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

struct ExpectedFigures {
    const char* name;
    std::optional<std::uint8_t> station; // nullopt: the line
    std::uint64_t requests, answers, exceptions, noAnswers, late, echoes, unrequested;
    std::uint64_t tooShort, badCrc, otherStation, garbled;
    std::size_t samples;
    std::chrono::microseconds median, p95, p99, worst;
};

inline void PrintTo(const ExpectedFigures& e, std::ostream* os)
{
    *os << e.name;
}

inline void PrintTo(const ResponseTimes& t, std::ostream* os)
{
    *os << t.samples << " samples: median " << t.median.count() << " us, 95th " << t.p95.count() << ", 99th " << t.p99.count()
        << ", worst " << t.worst.count();
}

// The counters and the times since the reset; the recent window too when
// it holds every sample.
inline void ExpectFigures(const LineFigures& figures, const ExpectedFigures& e)
{
    if (e.station && figures.Stations().count(*e.station) == 0) {
        ADD_FAILURE() << "station " << int(*e.station) << " not listed";
        return;
    }
    const StationFigures& f = e.station ? figures.Stations().at(*e.station) : figures.Line();
    EXPECT_EQ(f.counts.requests, e.requests);
    EXPECT_EQ(f.counts.answers, e.answers);
    EXPECT_EQ(f.counts.exceptions, e.exceptions);
    EXPECT_EQ(f.counts.noAnswers, e.noAnswers);
    EXPECT_EQ(f.counts.late, e.late);
    EXPECT_EQ(f.counts.echoes, e.echoes);
    EXPECT_EQ(f.counts.unrequested, e.unrequested);
    EXPECT_EQ(f.counts.Garbled(ReplyFault::TooShort), e.tooShort);
    EXPECT_EQ(f.counts.Garbled(ReplyFault::BadCrc), e.badCrc);
    EXPECT_EQ(f.counts.Garbled(ReplyFault::OtherStation), e.otherStation);
    EXPECT_EQ(f.counts.Garbled(), e.garbled);
    const ResponseTimes times {e.samples, e.median, e.p95, e.p99, e.worst};
    EXPECT_EQ(f.times.SinceReset(), times);
    if (e.samples <= f.times.Window()) {
        EXPECT_EQ(f.times.Recent(), times);
    }
}
