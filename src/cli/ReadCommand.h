#pragma once

#include "cli/Output.h"
#include "line/Failure.h"
#include "unit/ReadPlan.h"
#include "unit/Session.h"

#include <span>

// tk47m read WHAT...: the blocks in as few requests as the map allows, shown
// as one table or one JSON object; what could be read is shown even when a
// request failed, and the exit code is that of the first failure.
ExitCode RunRead(Session& session, Output& output, std::span<const Block> blocks);

// The readings as table lines, one row per block, channel blocks under a
// CH1 to CH8 heading.
QStringList ReadingLines(const BlockWords& words);
// The readings under their JSON keys.
QJsonObject ReadingJson(const BlockWords& words);
