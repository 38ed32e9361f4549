#pragma once

#include "protocol/ByteFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Bounds-checked reads of register values at fixed positions of a reply.
// A position counts as present when its bytes lie within the received frame
// (its CRC bytes included); otherwise the read yields nothing.
std::optional<std::uint8_t> ReplyByte(const ByteFrame& reply, std::size_t pos);
std::optional<std::uint16_t> ReplyWord(const ByteFrame& reply, std::size_t pos);
std::optional<std::uint32_t> ReplyDoubleWord(const ByteFrame& reply, std::size_t pos);

// Position of register k of a 0x03 reply: 3 + 2k.
constexpr std::size_t RegisterPos(std::size_t k)
{
    return 3 + 2 * k;
}
