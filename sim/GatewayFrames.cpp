/*
 * Carries Modbus exchanges between TCP and the bus. CutAdu finds a whole ADU at the front of a
 * stream, BusRequestOf turns it into a bus frame, and AduReplyTo or AduExceptionTo builds the
 * answer, which Spoiled can then damage. The builders index the request without checking its size,
 * so it must first have been cut as Whole.
 */
#include "GatewayFrames.h"

#include "Transmitter.h"

namespace gateway {

namespace {

// A PDU holds at most 253 bytes; the length field adds the unit.
constexpr std::size_t kLongestLength = 254;

ByteFrame Header(const ByteFrame& request, std::size_t unitAndPdu)
{
    return {request[0], request[1], 0, 0, static_cast<std::uint8_t>(unitAndPdu >> 8),
            static_cast<std::uint8_t>(unitAndPdu & 0xFF)};
}

} // namespace

AduCut CutAdu(const ByteFrame& stream)
{
    // Six bytes reach through the length field; the header's seventh, the unit, is already counted
    // by that length.
    if (stream.size() < kMbapHeader - 1)
        return {};
    const std::size_t length = (static_cast<std::size_t>(stream[4]) << 8) | stream[5];
    // Below 2 there is no room for unit and function code. Junk is reported without waiting for
    // more bytes, since a bad length gives no next boundary.
    if (stream[2] != 0 || stream[3] != 0 || length < 2 || length > kLongestLength)
        return {AduCut::Junk, 0};
    if (stream.size() < kMbapHeader - 1 + length)
        return {};
    // A length field of 6 makes an ADU of 6 + 6 = 12 bytes.
    return {AduCut::Whole, kMbapHeader - 1 + length};
}

ByteFrame BusRequestOf(const ByteFrame& adu)
{
    ByteFrame frame(adu.begin() + static_cast<std::ptrdiff_t>(kMbapHeader - 1), adu.end());
    AppendCrc(frame);
    return frame;
}

ByteFrame AduReplyTo(const ByteFrame& request, const ByteFrame& busReply)
{
    // Leaves out the two CRC bytes; a reply shorter than that would wrap the subtraction.
    const std::size_t unitAndPdu = busReply.size() - 2;
    ByteFrame adu = Header(request, unitAndPdu);
    adu.insert(adu.end(), busReply.begin(), busReply.end() - 2);
    return adu;
}

ByteFrame AduExceptionTo(const ByteFrame& request, std::uint8_t code)
{
    ByteFrame adu = Header(request, 3);
    adu.push_back(request[kMbapHeader - 1]);
    adu.push_back(static_cast<std::uint8_t>(request[kMbapHeader] | 0x80));
    adu.push_back(code);
    return adu;
}

std::optional<Fault> FaultNamed(const std::string& name)
{
    if (name == "wrong-transaction")
        return Fault::WrongTransaction;
    if (name == "wrong-unit")
        return Fault::WrongUnit;
    if (name == "long-length")
        return Fault::LongLength;
    if (name == "huge-length")
        return Fault::HugeLength;
    if (name == "close-mid-reply")
        return Fault::CloseMidReply;
    if (name == "path-unavailable")
        return Fault::PathUnavailable;
    return std::nullopt;
}

// Faults that don't concern the header pass through unchanged.
ByteFrame Spoiled(ByteFrame adu, Fault fault)
{
    if (adu.size() < kMbapHeader)
        return adu;
    if (fault == Fault::WrongTransaction) {
        // The cast wraps identifier 0xFFFF to 0.
        const auto next = static_cast<std::uint16_t>(((adu[0] << 8) | adu[1]) + 1);
        adu[0] = static_cast<std::uint8_t>(next >> 8);
        adu[1] = static_cast<std::uint8_t>(next & 0xFF);
    } else if (fault == Fault::WrongUnit) {
        adu[kMbapHeader - 1] = static_cast<std::uint8_t>(adu[kMbapHeader - 1] + 1);
    } else if (fault == Fault::LongLength || fault == Fault::HugeLength) {
        const auto length = fault == Fault::HugeLength ? std::uint16_t {0xFFFF}
                                                       : static_cast<std::uint16_t>(((adu[4] << 8) | adu[5]) + 5);
        adu[4] = static_cast<std::uint8_t>(length >> 8);
        adu[5] = static_cast<std::uint8_t>(length & 0xFF);
    }
    return adu;
}

} // namespace gateway
