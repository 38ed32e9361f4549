#pragma once

#include <cstddef>
#include <cstdint>

// The Modbus RTU function codes and frame sizes this transmitter speaks.
namespace modbus {

inline constexpr std::uint8_t kReadHolding = 0x03;
inline constexpr std::uint8_t kWriteSingle = 0x06;
inline constexpr std::uint8_t kWriteMultiple = 0x10;
// Set in the function code of an exception reply.
inline constexpr std::uint8_t kExceptionBit = 0x80;

// Station, function, one byte (count or exception code) and the CRC.
inline constexpr std::size_t kExceptionLength = 5;
// Station, function, two words and the CRC: a write's answer.
inline constexpr std::size_t kWriteReplyLength = 8;

} // namespace modbus
