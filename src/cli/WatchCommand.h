#pragma once

#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "line/Failure.h"
#include "unit/Session.h"

#include <chrono>

struct WatchOptions {
    std::chrono::milliseconds interval {1000};
    int count = 0; // rows to take; 0: until stopped
    QString csvFile; // empty: none; "-": the standard output, in place of the rows
    bool stats = false; // the line's figures as the last line (on stderr with --csv -)
};

// tk47m watch: the temperatures, one row per reading, on a fixed cadence
// from the start (a slow reading does not push the later ones back). A
// missed reading is a row with empty fields and its error on stderr; a
// device that went away is opened again for the next reading. Ends after
// count rows or when interrupted. Exit code 0 when every row was read,
// NoReply when any was missed (the CSV complete either way), OutputFailed
// at the first row the CSV cannot take: then the CSV file is left as it
// was before the command.
ExitCode RunWatch(Session& session, Output& output, const WatchOptions& options, const Interrupt& interrupt);
