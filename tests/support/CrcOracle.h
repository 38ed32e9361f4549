#pragma once

#include <cstdint>
#include <span>

// CRC-16/MODBUS worked out bit by bit, by the book, with none of the
// console's codec (FrameCodec): a fault there cannot hide behind the same
// fault in the tests' oracle.
inline std::uint16_t OracleCrc16(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}
