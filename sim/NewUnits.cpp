/*
 * Puts units on the bus one at a time, in two calls that bracket the handling of each request.
 * BeforeRequest plugs one in when none is pending and the delay has run out. AfterRequest ends
 * that unit's turn once it has changed station or been pulled out, and starts the delay for the
 * next.
 */
#include "NewUnits.h"

namespace {

constexpr std::uint16_t kHardwareIdRegister = 0x0021;

// A read whose range takes in the hardware ID register.
bool ReadsHardwareId(const ByteFrame& request)
{
    if (request.size() < 8 || request[1] != 0x03)
        return false;
    const auto first = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
    const auto count = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
    // The sum is computed as int, so a range ending at 0xFFFF does not wrap. First 0x0020 with
    // count 2 matches, as 0x0021 < 0x0022.
    return first <= kHardwareIdRegister && kHardwareIdRegister < first + count;
}

} // namespace

NewUnits::NewUnits(const NewUnitPlan& plan)
    : m_plan(plan)
{
}

std::string NewUnits::BeforeRequest(TransmitterBus& bus, std::chrono::milliseconds now)
{
    if (m_connected || m_plugged >= m_plan.count || now < m_due)
        return {};
    TransmitterSetup setup = m_plan.factory;
    setup.settings.station = m_plan.factoryStation;
    setup.hardwareId = IdOf(++m_plugged);
    m_connected = bus.Plug(setup);
    return "new unit " + std::to_string(m_plugged) + " (ID " + std::to_string(setup.hardwareId)
        + ") plugged in at station " + std::to_string(m_plan.factoryStation);
}

std::string NewUnits::AfterRequest(
    TransmitterBus& bus, const ByteFrame& request, bool answered, std::chrono::milliseconds now)
{
    if (!m_connected)
        return {};
    const Transmitter& unit = bus.Units().at(*m_connected);
    const std::string who = "new unit " + std::to_string(m_plugged) + " (ID " + std::to_string(IdOf(m_plugged)) + ")";
    if (unit.Station() != m_plan.factoryStation) {
        m_connected.reset();
        m_due = now + m_plan.plugDelay;
        return who + " moved to station " + std::to_string(unit.Station());
    }
    // m_plugged is at least 1 here, so unplug 0 never matches. A read addressed to another station
    // does not count, even if answered.
    if (m_plugged == m_plan.unplug && answered && request.front() == unit.Station() && ReadsHardwareId(request)) {
        bus.Unplug(*m_connected);
        m_connected.reset();
        m_due = now + m_plan.plugDelay;
        return who + " pulled out (--unplug)";
    }
    return {};
}
