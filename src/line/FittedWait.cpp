/*
 * Sets the wait to three times the recent p99: 20 ms gives 60, or 80 with a floor of 80.
 */
#include "line/FittedWait.h"

#include <algorithm>

FittedTurnaround FitTurnaround(const LineFigures& figures, std::chrono::microseconds fixed, std::chrono::microseconds floor)
{
    const ResponseTimes recent = figures.Line().times.Recent();
    if (recent.samples == 0)
        return {fixed, false, {}, 0};
    return {std::max(recent.p99 * kFitFactor, floor), true, recent.p99, recent.samples};
}
