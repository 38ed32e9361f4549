// When the units of one line are asked: cadence, back-off and its bound,
// worked out by hand on a clock of the test's.

#include "service/UnitSchedule.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace std::chrono_literals;

const TimePoint kStart {};
// How late after its due time a unit is asked, and how long a run lasts.
constexpr auto kLate = 100ms;
constexpr auto kRun = 10s;

TEST(UnitSchedule, EveryUnitIsDueAtTheStartInTheOrderListed)
{
    UnitSchedule schedule({3, 1, 2}, 1s, 60s, kStart);
    EXPECT_EQ(schedule.At(schedule.Next()).station, 3);
    schedule.Answered(schedule.Next(), kStart + 10ms);
    EXPECT_EQ(schedule.At(schedule.Next()).station, 1);
}

TEST(UnitSchedule, AnAnsweringUnitKeepsItsCadenceWhateverTheExchangeTook)
{
    UnitSchedule schedule({1}, 1s, 60s, kStart);
    schedule.Answered(0, kStart + 300ms);
    EXPECT_EQ(schedule.At(0).due, kStart + 1s);
    schedule.Answered(0, kStart + 1s + 450ms);
    EXPECT_EQ(schedule.At(0).due, kStart + 2s);
}

TEST(UnitSchedule, ALineThatFellBehindAsksAtOnceButNeverTwiceToCatchUp)
{
    UnitSchedule schedule({1}, 1s, 60s, kStart);
    schedule.Answered(0, kStart + 3500ms);
    EXPECT_EQ(schedule.At(0).due, kStart + 3500ms);
}

struct BackOffRow {
    int misses;
    std::chrono::milliseconds wait;
};

// Interval 2 s, bound 15 s: 2, 4, 8, then the bound.
TEST(UnitSchedule, ASilentUnitIsAskedLessOftenUpToTheBound)
{
    const BackOffRow rows[] = {{1, 2s}, {2, 4s}, {3, 8s}, {4, 15s}, {5, 15s}, {40, 15s}};
    UnitSchedule schedule({1}, 2s, 15s, kStart);
    TimePoint now = kStart;
    int misses = 0;
    for (const BackOffRow& row : rows) {
        while (misses < row.misses) {
            now = schedule.At(0).due + kLate;
            schedule.Missed(0, now);
            ++misses;
        }
        EXPECT_EQ(schedule.At(0).due - now, row.wait) << row.misses << " misses";
        EXPECT_TRUE(schedule.Missing(0));
    }
}

TEST(UnitSchedule, AnswerAfterMissesIsBackAtItsInterval)
{
    UnitSchedule schedule({1}, 1s, 60s, kStart);
    for (int i = 0; i < 5; ++i)
        schedule.Missed(0, schedule.At(0).due);
    const TimePoint answeredAt = schedule.At(0).due + 200ms;
    schedule.Answered(0, answeredAt);
    EXPECT_FALSE(schedule.Missing(0));
    EXPECT_EQ(schedule.At(0).due, answeredAt + 1s);
}

// A dead unit between two live ones: in 10 s of interval 1 s the live ones
// are asked every second while the dead one is tried at 0, 1, 3 and 7 s.
TEST(UnitSchedule, ADeadUnitTakesNoTurnsFromTheOthers)
{
    UnitSchedule schedule({1, 2, 3}, 1s, 60s, kStart);
    std::map<int, std::vector<long>> asked;
    for (;;) {
        const std::size_t next = schedule.Next();
        const TimePoint due = schedule.At(next).due;
        if (due >= kStart + kRun)
            break;
        const std::uint8_t station = schedule.At(next).station;
        asked[station].push_back(std::chrono::duration_cast<std::chrono::seconds>(due - kStart).count());
        if (station == 2)
            schedule.Missed(next, due);
        else
            schedule.Answered(next, due);
    }
    EXPECT_EQ(asked[1], (std::vector<long> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(asked[3], (std::vector<long> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(asked[2], (std::vector<long> {0, 1, 3, 7}));
}

} // namespace
