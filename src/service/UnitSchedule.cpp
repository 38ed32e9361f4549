#include "service/UnitSchedule.h"

#include <algorithm>

UnitSchedule::UnitSchedule(const std::vector<std::uint8_t>& stations, std::chrono::milliseconds interval,
                           std::chrono::milliseconds longestBackOff, TimePoint start, int retries)
    : m_interval(interval)
    , m_longestBackOff(std::max(longestBackOff, interval))
    , m_retries(std::max(retries, 0))
{
    m_units.reserve(stations.size());
    for (const std::uint8_t station : stations)
        m_units.push_back({station, start, 0, m_retries, false, start});
}

std::size_t UnitSchedule::Next() const
{
    // A turn asked again goes behind the others due at the same time.
    const auto first = std::min_element(m_units.begin(), m_units.end(), [](const Unit& a, const Unit& b) {
        return a.due < b.due || (a.due == b.due && !a.again && b.again);
    });
    return static_cast<std::size_t>(first - m_units.begin());
}

void UnitSchedule::Answered(std::size_t index, TimePoint now)
{
    Unit& unit = m_units.at(index);
    // On its cadence while the line keeps up; a line that falls behind asks
    // each unit as soon as it can, never twice to catch up.
    if (unit.again)
        unit.due = unit.turnStart;
    unit.due = unit.misses > 0 ? now + m_interval : std::max(unit.due + m_interval, now);
    unit.misses = 0;
    unit.turnsLeft = m_retries;
    unit.again = false;
}

bool UnitSchedule::Silent(std::size_t index, TimePoint now)
{
    Unit& unit = m_units.at(index);
    if (unit.misses > 0 || unit.turnsLeft == 0) {
        Missed(index, now);
        return false;
    }
    if (!unit.again)
        unit.turnStart = unit.due;
    --unit.turnsLeft;
    unit.again = true;
    unit.due = now;
    return true;
}

void UnitSchedule::Missed(std::size_t index, TimePoint now)
{
    Unit& unit = m_units.at(index);
    ++unit.misses;
    unit.due = now + BackOff(unit.misses);
    unit.turnsLeft = m_retries;
    unit.again = false;
}

std::chrono::milliseconds UnitSchedule::BackOff(int misses) const
{
    std::chrono::milliseconds wait = m_interval;
    for (int i = 1; i < misses && wait < m_longestBackOff; ++i)
        wait *= 2;
    return std::min(wait, m_longestBackOff);
}
