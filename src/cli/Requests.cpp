/*
 * Builds Modbus RTU requests: station, function code, then the fields as 16-bit words, with
 * WithCrc16 applied last so that the checksum covers all of them.
 */
#include "cli/Requests.h"

#include "protocol/FrameCodec.h"

namespace {

// High byte first, as Modbus sends its words: 0x1234 goes out as 0x12, 0x34.
void PushWord(ByteFrame& frame, std::uint16_t word)
{
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

} // namespace

ByteFrame ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count)
{
    ByteFrame frame {station, 0x03};
    PushWord(frame, address);
    PushWord(frame, count);
    return WithCrc16(std::move(frame));
}

ByteFrame WriteSingleRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value)
{
    ByteFrame frame {station, 0x06};
    PushWord(frame, address);
    PushWord(frame, value);
    return WithCrc16(std::move(frame));
}

ByteFrame WriteMultipleRequest(std::uint8_t station, std::uint16_t address, std::span<const std::uint16_t> values)
{
    ByteFrame frame {station, 0x10};
    PushWord(frame, address);
    PushWord(frame, static_cast<std::uint16_t>(values.size()));
    // The byte count is a single byte: 3 values give 6. At 123 values the frame is 7 + 246 + 2 =
    // 255 bytes, within the 256 of RTU.
    frame.push_back(static_cast<std::uint8_t>(values.size() * 2));
    for (const std::uint16_t value : values)
        PushWord(frame, value);
    return WithCrc16(std::move(frame));
}
