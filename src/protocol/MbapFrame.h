#pragma once

#include "protocol/ByteFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Modbus TCP at the transport's edge: the engine builds and judges RTU
// frames only, so a Modbus TCP line turns each request into an application
// data unit (the MBAP header of transaction, protocol 0, length and unit,
// then the PDU, no CRC) and each reply back into an RTU frame with its CRC.
namespace mbap {

inline constexpr std::uint16_t kDefaultPort = 502;
// Transaction (2), protocol (2), length (2), unit (1).
inline constexpr std::size_t kHeaderLength = 7;
// The length field counts the unit identifier and the PDU: a function code
// at least, and at most the 253 bytes of a Modbus PDU.
inline constexpr std::uint16_t kMinLength = 2;
inline constexpr std::uint16_t kMaxLength = 254;

// The RTU frame (station, PDU, CRC) as an ADU for `transaction`, the station
// as unit identifier. nullopt for a frame too short to hold a function code
// or whose CRC does not hold: such a frame was never the engine's.
std::optional<ByteFrame> AduFromRtu(const ByteFrame& rtu, std::uint16_t transaction);

enum class AduKind : std::uint8_t {
    NeedMore, // the ADU at the front is not complete yet; nothing used
    Answer,   // `rtu` holds the expected transaction's reply, CRC put on
    Late,     // a complete ADU of another transaction: drop `used` bytes
    Noise,    // not an ADU (protocol or length out of range): the stream is
              // out of step and `used` covers everything held
};

struct AduStep {
    AduKind kind = AduKind::NeedMore;
    std::size_t used = 0;
    std::uint16_t transaction = 0;
    ByteFrame rtu;
};

// Judges the ADU at the front of the bytes a TCP stream has brought so far,
// as expected to answer `expected`. A stream has no silences to find a frame
// start by, so once a header is out of range nothing after it can be trusted.
AduStep ScanAdu(std::span<const std::uint8_t> stream, std::uint16_t expected);

} // namespace mbap
