#pragma once

#include "device/Registers.h"
#include "protocol/ByteFrame.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A request to the transmitter as data: the station asked, the function and
// the registers it covers, and for a write the words it puts there. The
// builders below take every address and count from the register map, so a
// request can only name registers the transmitter has.
struct RegisterRequest {
    std::uint8_t station = 0;
    std::uint8_t function = 0; // modbus::kReadHolding, kWriteSingle or kWriteMultiple
    std::uint16_t address = 0;
    std::uint16_t count = 0;           // registers covered
    std::vector<std::uint16_t> values; // a write's words, one a register

    friend bool operator==(const RegisterRequest&, const RegisterRequest&) = default;
};

// From the map, addressed to station 0 until the sender sets the station.
// A channel is 0 to values - 1 of its block; a 32-bit value takes both its
// registers.
RegisterRequest BlockRead(Block block);
RegisterRequest ChannelRead(Block block, std::size_t channel);
RegisterRequest ChannelWrite(Block block, std::size_t channel, std::uint16_t word);
// Every register of the block in one write-multiple; words.size() must be
// its RegisterCount().
RegisterRequest BlockWrite(Block block, std::span<const std::uint16_t> words);

// The request's bytes from the station to the last value; RequestFrame adds
// the CRC.
ByteFrame RequestBody(const RegisterRequest& request);
ByteFrame RequestFrame(const RegisterRequest& request);

// The three requests tk47m sends, as frames with their CRC.
ByteFrame ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count);
ByteFrame WriteSingleRequest(std::uint8_t station, std::uint16_t address, std::uint16_t value);
ByteFrame WriteMultipleRequest(std::uint8_t station, std::uint16_t address, std::span<const std::uint16_t> values);
