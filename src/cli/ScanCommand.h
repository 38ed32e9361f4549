#pragma once

#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "line/Failure.h"
#include "line/FittedWait.h"
#include "unit/Session.h"

#include <chrono>
#include <cstdint>
#include <vector>

struct ScanOptions {
    std::vector<std::uint8_t> stations;
    std::vector<std::int32_t> bauds; // the PC side's rates, in this order; the line mode's parity and stop bits stay
    std::chrono::milliseconds turnaround {50};
    // --turnaround auto: `turnaround` until a unit has answered, then fitted
    // to the answers seen (FitTurnaround), never under the port's floor.
    bool fitted = false;
};

// tk47m scan: every station at every rate asked for its station register,
// each read waiting only the exchange's time on the wire and the
// turnaround. Each unit or collision is printed as it is found, a table of
// them at the end (for people; --json prints the objects alone). Exit codes:
// 0 units found, none colliding; 2 nothing answered; 5 the port failed (what
// was found before is printed); 8 two units seem to share a station. With
// a fitted turnaround, a station found silent whose answer then came late
// is asked again, at the wait grown since; the turnaround reached is
// printed with the results.
ExitCode RunScan(Session& session, Output& output, const ScanOptions& options, const Interrupt& interrupt);

// "turnaround auto: 6.000 ms (3 x the 99th percentile, ...)", or with
// --json {"turnaround": {"auto": true, "ms": 6, "p99_ms": 2, "samples": 9}}:
// the figure a script can pin with --turnaround. Detection prints it too.
void ShowTurnaround(Output& output, const FittedTurnaround& turnaround);

// The transmitter's rates, 1200 to 115200, for --bauds all.
std::vector<std::int32_t> AllScanBauds();
