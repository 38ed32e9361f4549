#pragma once

#include "protocol/ByteFrame.h"

#include <cstdint>
#include <span>

// The three requests tk47m sends, as frames with their CRC.
ByteFrame ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count);
ByteFrame WriteSingleRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value);
ByteFrame WriteMultipleRequest(std::uint8_t station, std::uint16_t address, std::span<const std::uint16_t> values);
