#pragma once

#include "cli/Output.h"
#include "line/Failure.h"
#include "line/PortName.h"
#include "line/RtuMaster.h"
#include "serial/WireTime.h"

#include <chrono>
#include <vector>

struct DetectOptions {
    std::vector<PortName> ports;
    bool allModes = false;
    std::chrono::milliseconds turnaround {kTurnaround};
    MasterOptions master; // time-out and retries of the hardware-ID read
    bool fitted = false;  // --turnaround auto: `turnaround` until a unit answers
    bool stats = false;   // each port's figures on stderr at the end
};

// tk47m detect: every port probed at once, each on its own thread with its
// own line; each unit is printed as soon as it is found. Exit code 0 when
// one was found, NoReply when none answered, PortFailed when no port opened.
ExitCode RunDetect(Output& output, const DetectOptions& options);

// The line for a found unit, as people read it and as JSON.
void ShowFound(Output& output, const struct FoundUnit& unit);
