#pragma once

#include <cstdint>
#include <vector>

// One Modbus RTU frame in wire order; a complete frame ends with its CRC-16,
// low byte first.
using ByteFrame = std::vector<std::uint8_t>;
