#pragma once

#include "Transmitter.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings of every unit on the line, kept in a text file between runs
// (--state). A header line, then one line per unit in the order of --station:
//
//   tk47m-sim state 1
//   station=1 baud=5 stop=0 parity=0 offsets=0,0,0,0,0,0,0,0 b=3950,3950,3950,3950,3950,3950,3950,3950
//
// baud, stop and parity are the register codes. Blank lines and lines
// starting with '#' are skipped.
std::string FormatState(const std::vector<TransmitterSettings>& units);

// The units a state text holds; nullopt, with error naming the line, when it
// is not a state text or a value is one the device would refuse.
std::optional<std::vector<TransmitterSettings>> ParseState(std::string_view text, std::string& error);

// The units kept in the file; an empty list when there is no file yet;
// nullopt, with error naming the file, when it cannot be read or parsed.
std::optional<std::vector<TransmitterSettings>> LoadState(const std::filesystem::path& file, std::string& error);

// Writes the units to a temporary file beside it and renames that over the
// file, so a reader or a kill at any moment finds the old file or the new
// one, never half of one. False, with error, when it could not.
bool SaveState(const std::filesystem::path& file, const std::vector<TransmitterSettings>& units, std::string& error);

// Puts the kept settings on the units, the first line on the first unit and
// so on. False, with error, when the file holds another number of units than
// the command line sets up: which unit is which would be a guess.
bool ApplyState(std::vector<TransmitterSetup>& units, const std::vector<TransmitterSettings>& kept, std::string& error);
