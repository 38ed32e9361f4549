#pragma once

#include "FaultPlan.h"
#include "GatewayFrames.h"
#include "NetListener.h"
#include "NewUnits.h"
#include "Transmitter.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SimOptions {
    std::vector<TransmitterSetup> units {TransmitterSetup {}}; // one a --station, in its order
    FaultPlan faults;
    std::optional<int> port; // COM number in the per-user port map
    std::optional<std::filesystem::path> stateFile;
    bool echo = false; // the line adapter echoes what the PC sends
    std::vector<ListenPoint> listens; // network gateways in front of the same units
    bool noPty = false;              // the units are reached through the listeners alone
    gateway::Fault gatewayFault = gateway::Fault::None; // how the Modbus TCP listeners misbehave
    NewUnitPlan newUnits; // units plugged in one after the other at the factory station
    bool verbose = false;
    std::string text;  // --help or --version: print this and exit 0
    std::string error; // set when the command line is refused

    bool operator==(const SimOptions&) const = default;
};

// Parses the flags (without the program name).
SimOptions ParseSimOptions(const std::vector<std::string>& args);
std::string SimUsage();

// COM numbers the console lists: it probes ports 1 to 100.
inline constexpr int kHighestPort = 100;
