#pragma once

#include "protocol/ByteFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The simulated Modbus TCP gateway's own view of an ADU (transaction,
// protocol 0, length, unit, PDU), written here apart from the tool's on
// purpose: the tests' oracle must not share the code it checks.
namespace gateway {

inline constexpr std::size_t kMbapHeader = 7;

// What the front of a TCP stream holds.
struct AduCut {
    enum Kind : std::uint8_t { Incomplete, Whole, Junk } kind = Incomplete;
    std::size_t length = 0; // Whole: the ADU's bytes, header included
};
AduCut CutAdu(const ByteFrame& stream);

// The ADU's request as the bus carries it: unit as station, then PDU, CRC.
ByteFrame BusRequestOf(const ByteFrame& adu);
// The bus's reply (CRC last, already checked) as the ADU that answers
// `request`: its transaction and unit, the reply's PDU.
ByteFrame AduReplyTo(const ByteFrame& request, const ByteFrame& busReply);
// The gateway's own exception for the request's function, as an ADU.
ByteFrame AduExceptionTo(const ByteFrame& request, std::uint8_t code);

// Modbus TCP exceptions a gateway sends for itself.
inline constexpr std::uint8_t kPathUnavailable = 0x0A;
inline constexpr std::uint8_t kTargetFailedToRespond = 0x0B;

// Ways a Modbus TCP gateway misbehaves, chosen with --gateway-fault.
enum class Fault : std::uint8_t {
    None,
    WrongTransaction, // every reply under the next transaction identifier
    WrongUnit,        // every reply under the next unit identifier
    LongLength,       // every reply's MBAP length 5 more than the bytes that follow
    HugeLength,       // every reply's MBAP length 65535, which no ADU can have
    CloseMidReply,    // half of every reply, then the connection is closed
    PathUnavailable,  // exception 0x0A for every request; the bus sees none
};
std::optional<Fault> FaultNamed(const std::string& name);

// The reply ADU as a gateway with the fault sends it (the identifiers or
// the length field).
ByteFrame Spoiled(ByteFrame adu, Fault fault);

} // namespace gateway
