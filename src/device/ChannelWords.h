#pragma once

#include <cstdint>
#include <map>

// Register words for some of a unit's channels, channel 1 to 8: what a write
// of offsets or B values sends, from the command line, a profile or a window.
using ChannelWords = std::map<int, std::uint16_t>;
