#pragma once

// A transmitter behind a FakeLine, small enough to read at a glance: holding
// registers in a map, a station and a line mode it listens at, settings
// that take effect after the reply. Tests switch on the faults they need.

#include "line/FakeLine.h"

#include <cstdint>
#include <map>

class FakeUnit {
public:
    std::map<std::uint16_t, std::uint16_t> registers;
    std::uint8_t station = 1;
    LineSettings mode;
    std::chrono::microseconds turnaround = 2ms;
    bool storesWrites = true;
    bool dropWriteReply = false; // carries out writes but its replies are lost
    int lostWrites = 0;          // the first this many writes never reach it: neither kept nor answered
    int requests = 0;

    FakeUnit();
    // The responder to hand to FakeLine::SetResponder.
    FakeLine::Responder Responder();

private:
    std::vector<Arrival> Answer(const ByteFrame& request, const LineSettings& lineMode);
    void Store(std::uint16_t address, std::uint16_t value);
};
