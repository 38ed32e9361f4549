#include "TransmitterBus.h"

TransmitterBus::TransmitterBus(const std::vector<TransmitterSetup>& setups)
    : m_units(setups.begin(), setups.end())
{
}

BusOutcome TransmitterBus::Take(
    const ByteFrame& request, const std::optional<LineMode>& line, std::chrono::milliseconds sinceStart)
{
    if (request.empty())
        return {std::nullopt, "empty frame"};
    Transmitter* unit = Addressee(request[0]);
    if (unit == nullptr) {
        std::string stations;
        for (const Transmitter& other : m_units)
            stations += (stations.empty() ? "" : ", ") + std::to_string(other.Station());
        return {std::nullopt, "addressed to station " + std::to_string(request[0])
                + (m_units.size() == 1 ? ", device is station " : ", devices are stations ") + stations};
    }
    // A unit at another rate or framing hears only garbage.
    const auto listening = unit->ListeningMode();
    if (!line || !listening || *line != *listening) {
        return {std::nullopt, "line at " + (line ? Describe(*line) : "?") + ", " + Who(*unit) + " listens at "
                + (listening ? Describe(*listening) : "a mode no PC port offers")};
    }
    const TransmitterSettings before = unit->Settings();
    BusOutcome outcome {unit->Answer(request, sinceStart), {}, false};
    if (!outcome.reply)
        outcome.silence = "bad CRC";
    outcome.settingsChanged = unit->Settings() != before;
    return outcome;
}

std::size_t TransmitterBus::Plug(const TransmitterSetup& setup)
{
    m_units.emplace_back(setup);
    return m_units.size() - 1;
}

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

Transmitter* TransmitterBus::Addressee(std::uint8_t address)
{
    if (m_units.empty())
        return nullptr;
    if (address == 0)
        return &m_units.front();
    for (Transmitter& unit : m_units) {
        if (unit.Station() == address)
            return &unit;
    }
    return nullptr;
}

// "device" alone on the line, as the log has always said; "station N" among several.
std::string TransmitterBus::Who(const Transmitter& unit) const
{
    return m_units.size() == 1 ? "device" : "station " + std::to_string(unit.Station());
}
