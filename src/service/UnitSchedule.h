#pragma once

#include "line/Clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// When each unit on one line is asked next. A unit that answers keeps its
// cadence; one that stops answering is asked at its interval once more, then
// at twice, four times... its interval up to a bound, and asked without
// retries, so that a dead unit costs the others at most one time-out each
// time it is tried. Its first answer puts it back at its interval.
class UnitSchedule {
public:
    struct Unit {
        std::uint8_t station = 0;
        TimePoint due;
        int misses = 0; // in a row
    };

    UnitSchedule(const std::vector<std::uint8_t>& stations, std::chrono::milliseconds interval,
                 std::chrono::milliseconds longestBackOff, TimePoint start);

    // The unit due first; ties go to the one listed first.
    std::size_t Next() const;
    const Unit& At(std::size_t index) const { return m_units.at(index); }
    std::size_t Size() const { return m_units.size(); }

    void Answered(std::size_t index, TimePoint now);
    void Missed(std::size_t index, TimePoint now);
    // Whether the unit is asked without retries: it missed its last time.
    bool Missing(std::size_t index) const { return m_units.at(index).misses > 0; }
    // The wait after the given number of misses in a row.
    std::chrono::milliseconds BackOff(int misses) const;

private:
    std::vector<Unit> m_units;
    std::chrono::milliseconds m_interval;
    std::chrono::milliseconds m_longestBackOff;
};
