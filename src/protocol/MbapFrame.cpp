/*
 * Moves a frame between RTU and Modbus TCP by swapping the CRC for a header and back. AduFromRtu
 * checks the CRC before dropping it; ScanAdu judges only the front of a received stream and
 * reports in `used` how much of it is dealt with, so that the caller can remove that and scan
 * again.
 */
#include "protocol/MbapFrame.h"

#include "protocol/FrameCodec.h"

namespace mbap {

namespace {

// Station and function code before the CRC.
constexpr std::size_t kRtuMinimum = 4;
constexpr std::size_t kCrcLength = 2;

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void PutWord(ByteFrame& frame, std::uint16_t value)
{
    frame.push_back(static_cast<std::uint8_t>(value >> 8));
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

} // namespace

std::optional<ByteFrame> AduFromRtu(const ByteFrame& rtu, std::uint16_t transaction)
{
    // The minimum comes first, since size() - kCrcLength would wrap for a frame shorter than the
    // CRC.
    if (rtu.size() < kRtuMinimum || rtu.size() - kCrcLength > kMaxLength
        || !CheckFrameCrc(rtu, static_cast<std::int16_t>(rtu.size())))
        return std::nullopt;
    const std::size_t unitAndPdu = rtu.size() - kCrcLength;
    ByteFrame adu;
    adu.reserve(kHeaderLength - 1 + unitAndPdu);
    // Request 01 03 00 28 00 01 under transaction 5 goes out as 00 05 00 00 00 06 and then those
    // six bytes.
    PutWord(adu, transaction);
    PutWord(adu, 0);
    PutWord(adu, static_cast<std::uint16_t>(unitAndPdu));
    adu.insert(adu.end(), rtu.begin(), rtu.end() - static_cast<std::ptrdiff_t>(kCrcLength));
    return adu;
}

AduStep ScanAdu(std::span<const std::uint8_t> stream, std::uint16_t expected)
{
    AduStep step;
    // The length field is enough to judge the header before the unit comes.
    constexpr std::size_t kThroughLength = kHeaderLength - 1;
    if (stream.size() < kThroughLength)
        return step;
    const std::uint16_t protocol = Word(stream, 2);
    const std::uint16_t length = Word(stream, 4);
    if (protocol != 0 || length < kMinLength || length > kMaxLength) {
        step.kind = AduKind::Noise;
        // Without a usable length there is no next boundary to find, so the whole stream is used
        // up.
        step.used = stream.size();
        return step;
    }
    const std::size_t total = kThroughLength + length;
    if (stream.size() < total)
        return step;
    step.used = total;
    step.transaction = Word(stream, 0);
    // Compared only once the ADU is whole, so a late reply is removed exactly and what follows it
    // stays aligned.
    if (step.transaction != expected) {
        step.kind = AduKind::Late;
        return step;
    }
    step.kind = AduKind::Answer;
    step.rtu = WithCrc16(ByteFrame(stream.begin() + static_cast<std::ptrdiff_t>(kThroughLength),
                                   stream.begin() + static_cast<std::ptrdiff_t>(total)));
    return step;
}

} // namespace mbap
