#pragma once

#include "protocol/ByteFrame.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Whether received bytes answer the request that was sent. A frame that
// passes its CRC is not yet an answer: on a shared RS-485 line it may be
// another station's, an earlier request's, or the request itself coming back
// from an echoing adapter.

enum class ReplyFault : std::uint8_t {
    None,          // an answer to the request (or an exception reply to it)
    Empty,         // nothing received
    EchoOnly,      // only the copy of the request that an echoing adapter returns
    TooShort,      // fewer bytes than the shortest reply (5)
    BadCrc,        // the last two bytes are not the CRC of the rest
    OtherStation,  // the reply names a station the request did not go to
    OtherFunction, // neither the request's function code nor its exception form
    WrongLength,   // byte count or frame length not what the request asks for
    OtherRegister, // a write's reply echoes another address, value or count
    // Given by the reply assembler, which sees more than one request:
    Late,          // answers the request before this one, not this one
    Unrequested,   // a valid frame that came while no request was outstanding
};

struct ReplyCheck {
    ReplyFault fault = ReplyFault::Empty;
    // The received bytes with a leading echo of the request taken off; the
    // bytes that were judged.
    ByteFrame reply;
    bool echoRemoved = false;
    // An exception reply (function code with 0x80 set) and its code.
    bool exception = false;
    std::uint8_t exceptionCode = 0;

    // True for a normal answer and for an exception reply alike: both answer
    // the request; only a normal answer carries values.
    bool IsAnswer() const { return fault == ReplyFault::None; }
    bool HasValues() const { return fault == ReplyFault::None && !exception; }
};

// Checks `received` against `request` (both CRC included):
// - a leading exact copy of the request is taken off (local echo); nothing
//   after it is EchoOnly;
// - station equal to the request's, any station when the request went to 0
//   (a transmitter answers station 0 under its own address);
// - function code equal, or an exception reply (code | 0x80, five bytes);
// - 0x03: byte count twice the registers asked for, frame exactly that long;
// - 0x06: address and value echoed; 0x10: address and count echoed.
//
// A write-single reply is a byte-for-byte copy of its request, so received
// bytes equal to a 0x06 request are its answer unless `lineEchoes` says the
// adapter returns every request (then they are the echo alone).
ReplyCheck CheckReply(const ByteFrame& request, const ByteFrame& received, bool lineEchoes = false);

// Whether the answer to `request` is a byte-for-byte copy of it: a write of
// one register to a station of its own (station 0 is answered under the
// unit's address, so there a copy is always the echo).
bool AnswerIsCopyOfRequest(const ByteFrame& request);

// Length of the reply to `request` once its first two bytes (echo taken
// off) are known: 5 for an exception, 5 + 2n for a read of n registers, 8 for
// a write; 0 while it cannot be told yet or for another function.
std::size_t ExpectedReplyLength(const ByteFrame& request, const ByteFrame& reply);

// Short English name of a fault ("bad CRC", "other station", ...).
std::string_view ReplyFaultName(ReplyFault fault);

// The standard meaning of a Modbus exception code, in English
// ("illegal data address"); empty for codes without one.
std::string_view ExceptionName(std::uint8_t code);
