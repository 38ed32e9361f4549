#pragma once

#include "line/Clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// When each unit on one line is asked next. A unit that answers keeps its
// cadence. One that falls silent is asked again up to its retries, each time
// behind the units already due, so that it holds none of them up by more
// than one time-out a turn; still silent, it is asked at its interval once
// more, then at twice, four times... its interval up to a bound, and then
// without retries. Its first answer puts it back at its interval.
class UnitSchedule {
public:
    struct Unit {
        std::uint8_t station = 0;
        TimePoint due;
        int misses = 0;    // in a row
        int turnsLeft = 0; // asked again after a silence, behind the others
        bool again = false; // the turn due is one of those
        TimePoint turnStart;    // when its turn was due, for its cadence
    };

    UnitSchedule(const std::vector<std::uint8_t>& stations, std::chrono::milliseconds interval,
                 std::chrono::milliseconds longestBackOff, TimePoint start, int retries = 0);

    // The unit due first; ties go to the one listed first.
    std::size_t Next() const;
    const Unit& At(std::size_t index) const { return m_units.at(index); }
    std::size_t Size() const { return m_units.size(); }

    void Answered(std::size_t index, TimePoint now);
    // No answer: true when the unit is to be asked again at once, behind the
    // units already due (its turn is not over); false when it is missed
    // (as Missed).
    bool Silent(std::size_t index, TimePoint now);
    void Missed(std::size_t index, TimePoint now);
    // Whether the unit is asked without retries: it missed its last time.
    bool Missing(std::size_t index) const { return m_units.at(index).misses > 0; }
    // The wait after the given number of misses in a row.
    std::chrono::milliseconds BackOff(int misses) const;

private:
    std::vector<Unit> m_units;
    std::chrono::milliseconds m_interval;
    std::chrono::milliseconds m_longestBackOff;
    int m_retries;
};
