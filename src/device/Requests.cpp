/*
 * Builds register requests as data and turns them into the bytes sent. The block and channel
 * builders take address and count from the register map, while the three frame functions at the
 * end use the caller's numbers as given. Both kinds share one layout, written by RequestBody and
 * completed with the CRC by RequestFrame.
 */
#include "device/Requests.h"

#include "protocol/FrameCodec.h"
#include "protocol/ModbusCodes.h"

#include <cassert>

namespace {

// Upper byte first: 0x01F4 is appended as 01 F4.
void PushWord(ByteFrame& frame, std::uint16_t word)
{
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
    frame.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

std::uint16_t ChannelAddress(const RegisterBlock& info, std::size_t channel)
{
    // The tables that call this are fixed; a channel past the block is a
    // faulty table, never operator input.
    assert(channel < info.values);
    // Channels count from 0 and step by the value's width: channel 2 of Resistances32 is 0x0320 +
    // 2 * 2 = 0x0324.
    return static_cast<std::uint16_t>(info.address + channel * info.WordsPerValue());
}

} // namespace

RegisterRequest BlockRead(Block block)
{
    const RegisterBlock& info = BlockInfo(block);
    // The count is in registers, not values: Resistances32 asks for 16.
    return {0, modbus::kReadHolding, info.address, info.RegisterCount(), {}};
}

RegisterRequest ChannelRead(Block block, std::size_t channel)
{
    const RegisterBlock& info = BlockInfo(block);
    return {0, modbus::kReadHolding, ChannelAddress(info, channel), info.WordsPerValue(), {}};
}

RegisterRequest ChannelWrite(Block block, std::size_t channel, std::uint16_t word)
{
    const RegisterBlock& info = BlockInfo(block);
    // A single write carries one word, so it cannot set a two-register value.
    assert(info.WordsPerValue() == 1);
    return {0, modbus::kWriteSingle, ChannelAddress(info, channel), 1, {word}};
}

RegisterRequest BlockWrite(Block block, std::span<const std::uint16_t> words)
{
    const RegisterBlock& info = BlockInfo(block);
    // RequestBody takes the register count from the map but the byte count from the words, so the
    // two must agree.
    assert(words.size() == info.RegisterCount());
    return {0, modbus::kWriteMultiple, info.address, info.RegisterCount(), {words.begin(), words.end()}};
}

ByteFrame RequestBody(const RegisterRequest& request)
{
    ByteFrame frame {request.station, request.function};
    PushWord(frame, request.address);
    if (request.function == modbus::kWriteSingle) {
        // A single write has its word where the other functions have the count; with no values it
        // sends 0.
        PushWord(frame, request.values.empty() ? 0 : request.values.front());
        return frame;
    }
    PushWord(frame, request.count);
    if (request.function == modbus::kWriteMultiple) {
        // The byte count is one byte wide, so it holds for up to 127 words; 8 words give 16.
        frame.push_back(static_cast<std::uint8_t>(request.values.size() * 2));
        for (const std::uint16_t value : request.values)
            PushWord(frame, value);
    }
    return frame;
}

ByteFrame RequestFrame(const RegisterRequest& request)
{
    // The CRC is computed over the station byte too, so set the station before framing.
    return WithCrc16(RequestBody(request));
}

ByteFrame ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count)
{
    return RequestFrame({station, modbus::kReadHolding, address, count, {}});
}

ByteFrame WriteSingleRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value)
{
    return RequestFrame({station, modbus::kWriteSingle, address, 1, {value}});
}

ByteFrame WriteMultipleRequest(std::uint8_t station, std::uint16_t address, std::span<const std::uint16_t> values)
{
    return RequestFrame({station, modbus::kWriteMultiple, address, static_cast<std::uint16_t>(values.size()),
                         {values.begin(), values.end()}});
}
