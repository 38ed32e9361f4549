#pragma once

#include "line/LineFigures.h"

#include <chrono>
#include <cstddef>

// A turnaround fitted to the line (--turnaround auto): the fixed one until
// a unit has answered, then a margin over the slowest answers seen lately,
// so that a scan waits as long as its units need and no longer, and waits
// longer as soon as they turn slower.
struct FittedTurnaround {
    std::chrono::microseconds wait {0};
    bool fitted = false;                // false: the fixed one, nothing answered yet
    std::chrono::microseconds p99 {0};  // of the line's recent response times
    std::size_t samples = 0;
};

// How many times the 99th percentile a read waits.
inline constexpr int kFitFactor = 3;

// `floor` is what the port adds that the figures may not show yet (a USB
// adapter's latency timer, the system's scheduling): never wait less.
FittedTurnaround FitTurnaround(const LineFigures& figures, std::chrono::microseconds fixed, std::chrono::microseconds floor);
