#pragma once

#include "calib/Calibration.h"
#include "cli/Output.h"
#include "line/Clock.h"
#include "line/Failure.h"
#include "unit/Session.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <functional>
#include <string>

// tk47m calibrate: the chosen channels sit at a known temperature; their
// fine temperatures are read --samples times, each channel's offset is set
// so that its mean reading becomes the reference, written verified, and the
// readings are taken again to show what is left.

// The command line as typed.
struct CalibrateArguments {
    std::string reference;
    std::string referenceFile;
    std::string channels;
    int samples = 10;
    double interval = 1.0;
    std::string maxSpread = "0.05";
    bool dryRun = false;
};

CLI::App* AddCalibrateCommand(CLI::App& app, CalibrateArguments& arguments);

struct CalibrateOptions {
    calib::Settings settings;
    int samples = 10;
    std::chrono::milliseconds interval {1000};
    bool dryRun = false;
};

// Checked before the port is opened (files read too): failures are usage errors.
Result<CalibrateOptions> PrepareCalibrate(const CalibrateArguments& arguments);

// Waits for the deadline on the clock the command runs by; tests move a
// fake clock there.
using PauseUntil = std::function<void(TimePoint deadline)>;

// Reads are on a fixed cadence from the first. Nothing is written when a
// read fails, nor with dryRun; a channel refused keeps its offset while the
// others are written (ChannelsRefused).
ExitCode RunCalibrate(Session& session, Output& output, const Clock& clock, const PauseUntil& pause,
                      const CalibrateOptions& options);
