#include "service/UnitSchedule.h"

#include <algorithm>

UnitSchedule::UnitSchedule(const std::vector<std::uint8_t>& stations, std::chrono::milliseconds interval,
                           std::chrono::milliseconds longestBackOff, TimePoint start)
    : m_interval(interval)
    , m_longestBackOff(std::max(longestBackOff, interval))
{
    m_units.reserve(stations.size());
    for (const std::uint8_t station : stations)
        m_units.push_back({station, start, 0});
}

std::size_t UnitSchedule::Next() const
{
    const auto first = std::min_element(m_units.begin(), m_units.end(), [](const Unit& a, const Unit& b) { return a.due < b.due; });
    return static_cast<std::size_t>(first - m_units.begin());
}

void UnitSchedule::Answered(std::size_t index, TimePoint now)
{
    Unit& unit = m_units.at(index);
    // On its cadence while the line keeps up; a line that falls behind asks
    // each unit as soon as it can, never twice to catch up.
    unit.due = unit.misses > 0 ? now + m_interval : std::max(unit.due + m_interval, now);
    unit.misses = 0;
}

void UnitSchedule::Missed(std::size_t index, TimePoint now)
{
    Unit& unit = m_units.at(index);
    ++unit.misses;
    unit.due = now + BackOff(unit.misses);
}

std::chrono::milliseconds UnitSchedule::BackOff(int misses) const
{
    std::chrono::milliseconds wait = m_interval;
    for (int i = 1; i < misses && wait < m_longestBackOff; ++i)
        wait *= 2;
    return std::min(wait, m_longestBackOff);
}
