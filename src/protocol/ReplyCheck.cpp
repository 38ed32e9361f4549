/*
 * Judges received bytes against the request they should answer. CheckReply first takes off a
 * leading echo, then tests length, CRC, station, exception and function code in that order and
 * stops at the first fault; only a normal reply that passes them has its body compared. The length
 * a body must have comes from the request, through ExpectedReplyLength. The functions keep no
 * state between calls.
 */
#include "protocol/ReplyCheck.h"

#include "protocol/FrameCodec.h"
#include "protocol/ModbusCodes.h"

#include <algorithm>
#include <limits>

namespace {

using modbus::kExceptionBit;
using modbus::kReadHolding;
using modbus::kWriteMultiple;
using modbus::kWriteSingle;
// An exception reply is the shortest there is.
constexpr std::size_t kShortestReply = modbus::kExceptionLength;

bool StartsWith(const ByteFrame& bytes, const ByteFrame& prefix)
{
    // An empty prefix would match everything, so it is refused; the size test keeps std::equal
    // inside bytes.
    return !prefix.empty() && bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::uint16_t WordAt(const ByteFrame& frame, std::size_t pos)
{
    // High byte first: 0x01 0x2C reads as 300. The caller makes sure that pos + 1 is inside the
    // frame.
    return static_cast<std::uint16_t>(frame[pos] << 8 | frame[pos + 1]);
}

bool CrcHolds(const ByteFrame& frame)
{
    // The clamp only keeps the cast in range; a frame above 32767 bytes is refused by the size
    // test before its CRC is looked at.
    const auto length = static_cast<std::int16_t>(std::min<std::size_t>(frame.size(), std::numeric_limits<std::int16_t>::max()));
    return frame.size() <= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()) && CheckFrameCrc(frame, length);
}

// Checks of the reply's body, once station and function code are right.
ReplyFault CheckBody(const ByteFrame& request, const ByteFrame& reply)
{
    if (request.size() < 6)
        return ReplyFault::None;
    const std::size_t expected = ExpectedReplyLength(request, reply);
    if (expected == 0)
        return ReplyFault::None;
    // A read of two registers expects 5 + 4 = 9 bytes with a byte count of 4. The size is compared
    // first, so reply[2] exists when it is read.
    if (reply.size() != expected || (request[1] == kReadHolding && reply[2] != expected - kShortestReply))
        return ReplyFault::WrongLength;
    // A write echoes its address and its value (0x06) or count (0x10).
    if (request[1] != kReadHolding && !std::equal(request.begin() + 2, request.begin() + 6, reply.begin() + 2))
        return ReplyFault::OtherRegister;
    return ReplyFault::None;
}

} // namespace

ReplyCheck CheckReply(const ByteFrame& request, const ByteFrame& received, bool lineEchoes)
{
    ReplyCheck check;
    check.reply = received;
    if (received.empty() || request.size() < 2)
        return check;

    if (StartsWith(received, request)) {
        // A write-single answer is its request again; only on a line known to
        // echo, or for station 0 (answered under the unit's own address), is
        // an exact copy the echo alone.
        const bool copyIsAnswer = received.size() == request.size() && AnswerIsCopyOfRequest(request) && !lineEchoes;
        if (!copyIsAnswer) {
            // Sixteen bytes holding a write-single twice become the last eight, which are then
            // judged as the answer.
            check.reply.erase(check.reply.begin(), check.reply.begin() + static_cast<std::ptrdiff_t>(request.size()));
            check.echoRemoved = true;
            if (check.reply.empty()) {
                check.fault = ReplyFault::EchoOnly;
                return check;
            }
        }
    }

    const ByteFrame& reply = check.reply;
    if (reply.size() < kShortestReply) {
        check.fault = ReplyFault::TooShort;
        return check;
    }
    // Comes ahead of the station and function tests, so that a corrupted byte is reported as a bad
    // CRC and not as another unit's reply.
    if (!CrcHolds(reply)) {
        check.fault = ReplyFault::BadCrc;
        return check;
    }
    if (request[0] != 0 && reply[0] != request[0]) {
        check.fault = ReplyFault::OtherStation;
        return check;
    }
    // 0x83 answers 0x03. This has to precede the function comparison, which would reject every
    // exception as OtherFunction.
    if (reply[1] == (request[1] | kExceptionBit)) {
        check.fault = reply.size() == kShortestReply ? ReplyFault::None : ReplyFault::WrongLength;
        if (check.fault == ReplyFault::None) {
            check.exception = true;
            check.exceptionCode = reply[2];
        }
        return check;
    }
    if (reply[1] != request[1]) {
        check.fault = ReplyFault::OtherFunction;
        return check;
    }
    check.fault = CheckBody(request, reply);
    return check;
}

bool AnswerIsCopyOfRequest(const ByteFrame& request)
{
    return request.size() >= 2 && request[1] == kWriteSingle && request[0] != 0;
}

std::size_t ExpectedReplyLength(const ByteFrame& request, const ByteFrame& reply)
{
    // Six request bytes are needed to reach the count at 4 and 5. Of the reply only two are read,
    // so ReplyAssembler can ask while the frame is still arriving. 0 means the length cannot be
    // told.
    if (request.size() < 6 || reply.size() < 2)
        return 0;
    if ((reply[1] & kExceptionBit) != 0)
        return modbus::kExceptionLength;
    switch (request[1]) {
    case kReadHolding: return kShortestReply + 2 * static_cast<std::size_t>(WordAt(request, 4));
    case kWriteSingle:
    case kWriteMultiple: return modbus::kWriteReplyLength;
    default: return 0;
    }
}

std::string_view ReplyFaultName(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None: return "answer";
    case ReplyFault::Empty: return "no reply";
    case ReplyFault::EchoOnly: return "echo alone";
    case ReplyFault::TooShort: return "too short";
    case ReplyFault::BadCrc: return "bad CRC";
    case ReplyFault::OtherStation: return "other station";
    case ReplyFault::OtherFunction: return "other function";
    case ReplyFault::WrongLength: return "wrong length";
    case ReplyFault::OtherRegister: return "other register";
    case ReplyFault::Late: return "late answer";
    case ReplyFault::Unrequested: return "unrequested";
    }
    return "unknown";
}

std::string_view ExceptionName(std::uint8_t code)
{
    switch (code) {
    case 0x01: return "illegal function";
    case 0x02: return "illegal data address";
    case 0x03: return "illegal data value";
    case 0x04: return "server device failure";
    case 0x05: return "acknowledge";
    case 0x06: return "server device busy";
    case 0x08: return "memory parity error";
    case 0x0A: return "gateway path unavailable";
    case 0x0B: return "gateway target device failed to respond";
    // An empty view marks a code that has no name here.
    default: return {};
    }
}
