#pragma once

#include "TransmitterBus.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// New units on the bench, as a technician addresses a bus: they all leave
// the factory at one station, so only one at a time is plugged in; the next
// one goes on the line a moment after the one before has been given another
// station. The units already addressed stay on the bus.
struct NewUnitPlan {
    int count = 0;                        // 0: no new units
    std::uint16_t firstId = 5001;         // hardware IDs firstId, firstId + 1, ...
    std::uint16_t factoryStation = 1;
    std::chrono::milliseconds plugDelay {200}; // from one moving off (or being pulled out) to the next plugged in
    int unplug = 0;                       // the unplug-th unit (from 1) is pulled out once it has answered its ID
    TransmitterSetup factory;             // what every new unit starts as, ID and station aside

    bool operator==(const NewUnitPlan&) const = default;
};

class NewUnits {
public:
    explicit NewUnits(const NewUnitPlan& plan);

    // To be called before each request goes to the bus: plugs the next unit
    // in once its time has come. Returns a line for the log, or "".
    std::string BeforeRequest(TransmitterBus& bus, std::chrono::milliseconds now);
    // To be called after the bus has taken the request: notes the plugged
    // unit moving off the factory station, or pulls it out (plan.unplug).
    std::string AfterRequest(TransmitterBus& bus, const ByteFrame& request, bool answered, std::chrono::milliseconds now);

    // Units plugged in so far, pulled out ones included.
    int Plugged() const { return m_plugged; }

private:
    std::uint16_t IdOf(int unit) const { return static_cast<std::uint16_t>(m_plan.firstId + unit - 1); }

    NewUnitPlan m_plan;
    int m_plugged = 0;
    std::optional<std::size_t> m_connected; // the bus's index of the unit at the factory station
    std::chrono::milliseconds m_due {0};    // when the next unit goes on the line
};
