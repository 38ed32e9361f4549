#pragma once

#include "cli/Failure.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/Session.h"

#include <chrono>
#include <cstdint>
#include <vector>

struct ScanOptions {
    std::vector<std::uint8_t> stations;
    std::vector<std::int32_t> bauds; // the PC side's rates, in this order; the line mode's parity and stop bits stay
    std::chrono::milliseconds turnaround {50};
};

// tk47m scan: every station at every rate asked for its station register,
// each read waiting only the exchange's time on the wire and the
// turnaround. Each unit or collision is printed as it is found, a table of
// them at the end (for people; --json prints the objects alone). Exit codes:
// 0 units found, none colliding; 2 nothing answered; 5 the port failed (what
// was found before is printed); 8 two units seem to share a station.
ExitCode RunScan(Session& session, Output& output, const ScanOptions& options, const Interrupt& interrupt);

// The transmitter's rates, 1200 to 115200, for --bauds all.
std::vector<std::int32_t> AllScanBauds();
