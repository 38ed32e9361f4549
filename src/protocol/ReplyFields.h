#pragma once

#include "protocol/ByteFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Bounds-checked reads of register values at fixed positions of a reply
// whose CRC has been checked. A value counts as present only when all its
// bytes lie before the two CRC bytes: a short reply, such as a five-byte
// exception, must never show its checksum as a reading.
std::optional<std::uint8_t> ReplyByte(const ByteFrame& reply, std::size_t pos);
std::optional<std::uint16_t> ReplyWord(const ByteFrame& reply, std::size_t pos);
std::optional<std::uint32_t> ReplyDoubleWord(const ByteFrame& reply, std::size_t pos);

// Position of register k of a 0x03 reply: 3 + 2k.
constexpr std::size_t RegisterPos(std::size_t k)
{
    return 3 + 2 * k;
}

// The first `count` registers of a 0x03 reply, in order; nullopt when the
// reply holds fewer in front of its CRC.
std::optional<std::vector<std::uint16_t>> ReplyWords(const ByteFrame& reply, std::size_t count);
