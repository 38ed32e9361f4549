#pragma once

#include "ArgList.h"
#include "FaultPlan.h"
#include "Transmitter.h"

#include <optional>
#include <string>
#include <vector>

struct SimOptions {
    TransmitterSetup setup;
    FaultPlan faults;
    std::optional<int> port; // COM number in the per-user port map
    bool verbose = false;
    bool help = false;
    std::string error; // set when the command line is refused
};

SimOptions ParseSimOptions(std::vector<std::string> args);
std::string SimUsage();

// The numeric value of the flag ArgList is on, within [low, high]; on failure
// sets error to a message naming the flag.
std::optional<std::int64_t> WholeValue(ArgList& args, std::int64_t low, std::int64_t high, std::string& error);

// COM numbers the console lists: it probes ports 1 to 100.
inline constexpr int kHighestPort = 100;
