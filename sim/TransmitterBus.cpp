/*
 * Models the shared line: it picks the units a request is addressed to, lets those on the same
 * line mode answer and merges their replies into one outcome. When nothing is sent back, the
 * outcome carries the reason as text. Units are known by their position in m_units, which Plug and
 * Unplug change.
 */
#include "TransmitterBus.h"

#include "Collision.h"

TransmitterBus::TransmitterBus(const std::vector<TransmitterSetup>& setups)
    : m_units(setups.begin(), setups.end())
{
}

BusOutcome TransmitterBus::Take(
    const ByteFrame& request, const std::optional<LineMode>& line, std::chrono::milliseconds sinceStart)
{
    if (request.empty())
        return {std::nullopt, "empty frame"};
    const std::vector<Transmitter*> addressed = Addressees(request[0]);
    if (addressed.empty()) {
        std::string stations;
        for (const Transmitter& other : m_units)
            stations += (stations.empty() ? "" : ", ") + std::to_string(other.Station());
        return {std::nullopt, "addressed to station " + std::to_string(request[0])
                + (m_units.size() == 1 ? ", device is station " : ", devices are stations ") + stations};
    }
    BusOutcome outcome;
    std::vector<ByteFrame> replies;
    for (Transmitter* unit : addressed) {
        // A unit at another rate or framing hears only garbage.
        const auto listening = unit->ListeningMode();
        // Compared anew for each request, because an earlier write may have changed the unit's
        // mode. Only the first mismatch is kept as the reason.
        if (!line || !listening || *line != *listening) {
            if (outcome.silence.empty()) {
                outcome.silence = "line at " + (line ? Describe(*line) : "?") + ", " + Who(*unit) + " listens at "
                    + (listening ? Describe(*listening) : "a mode no PC port offers");
            }
            continue;
        }
        // Comparing before and after means that an ignored write, or one repeating the current
        // value, does not count as a change.
        const TransmitterSettings before = unit->Settings();
        if (auto reply = unit->Answer(request, sinceStart))
            replies.push_back(std::move(*reply));
        outcome.settingsChanged = outcome.settingsChanged || unit->Settings() != before;
    }
    if (replies.empty()) {
        // The units left here matched address and mode, so Answer stays silent only over the CRC
        // or a frame too short to hold one.
        if (outcome.silence.empty())
            outcome.silence = "bad CRC";
        return outcome;
    }
    // Another unit at this station may have left a mismatch reason although one did answer.
    outcome.silence.clear();
    // Two units at one station both answer, and the line carries both at once.
    outcome.reply = replies.size() == 1 ? replies.front() : CollidedOnLine(replies, *line);
    return outcome;
}

std::size_t TransmitterBus::Plug(const TransmitterSetup& setup)
{
    m_units.emplace_back(setup);
    return m_units.size() - 1;
}

// index must be below the number of units. Those behind the removed one move down by one, so
// indexes held for them have to be adjusted.
void TransmitterBus::Unplug(std::size_t index)
{
    m_units.erase(m_units.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<TransmitterSettings> TransmitterBus::Settings() const
{
    std::vector<TransmitterSettings> settings;
    settings.reserve(m_units.size());
    for (const Transmitter& unit : m_units)
        settings.push_back(unit.Settings());
    return settings;
}

std::vector<Transmitter*> TransmitterBus::Addressees(std::uint8_t address)
{
    std::vector<Transmitter*> addressed;
    if (m_units.empty())
        return addressed;
    // Station 0 reaches the first unit alone, so such a request never causes a collision.
    if (address == 0)
        return {&m_units.front()};
    for (Transmitter& unit : m_units) {
        // The pointers lead into m_units and hold only until a unit is plugged or unplugged.
        if (unit.Station() == address)
            addressed.push_back(&unit);
    }
    return addressed;
}

// "device" alone on the line, as the log has always said; "station N" among several.
std::string TransmitterBus::Who(const Transmitter& unit) const
{
    return m_units.size() == 1 ? "device" : "station " + std::to_string(unit.Station());
}
