#pragma once

#include "LineMode.h"
#include "Transmitter.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What came of one request on the line.
struct BusOutcome {
    std::optional<ByteFrame> reply; // nullopt: every unit stays silent
    std::string silence;            // why, when there is no reply
    bool settingsChanged = false;   // the request changed what a unit keeps
};

// Several transmitters on one line, in the order they were listed. Each has
// its own registers and settings and listens at its own line mode; a request
// is for every unit whose address it carries, and one to station 0 for the
// first unit alone. Two units at one station both answer, and their replies
// collide on the line.
class TransmitterBus {
public:
    explicit TransmitterBus(const std::vector<TransmitterSetup>& setups);

    // Hands a request to its unit, if the line is at that unit's mode.
    // `line` is what the line is set to, nullopt when it cannot be read.
    BusOutcome Take(const ByteFrame& request, const std::optional<LineMode>& line, std::chrono::milliseconds sinceStart);

    const std::vector<Transmitter>& Units() const { return m_units; }
    // A unit put on the line (after the others) and one taken off it, as
    // during a commissioning run; Plug returns the new unit's index.
    std::size_t Plug(const TransmitterSetup& setup);
    void Unplug(std::size_t index);
    std::vector<TransmitterSettings> Settings() const;

private:
    std::vector<Transmitter*> Addressees(std::uint8_t address);
    std::string Who(const Transmitter& unit) const;

    std::vector<Transmitter> m_units;
};
