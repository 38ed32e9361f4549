#pragma once

#include "cli/Failure.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/Session.h"

#include <chrono>

struct WatchOptions {
    std::chrono::milliseconds interval {1000};
    int count = 0; // rows to take; 0: until stopped
    QString csvFile;
};

// tk47m watch: the temperatures, one row per reading, on a fixed cadence
// from the start (a slow reading does not push the later ones back). A
// missed reading is a row with empty fields and its error on stderr; a
// device that went away is opened again for the next reading. Ends after
// count rows or when interrupted; exit code 0 unless no reading came at
// all.
ExitCode RunWatch(Session& session, Output& output, const WatchOptions& options, const Interrupt& interrupt);
