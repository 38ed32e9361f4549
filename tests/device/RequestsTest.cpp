/*
 * Checks the bytes of outgoing read and write requests at two levels. Requests built from a block
 * and a channel are compared with written-out bodies, then framed to confirm that the frame is the
 * same body plus a valid two-byte CRC. The lower-level builders, which take raw addresses, are
 * compared as whole frames with fixed CRC bytes, so an error shared by the CRC writer and checker
 * would still show.
 */
#include "device/Requests.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Requests built from the map, with the bytes that the transmitter's
// register list gives for them (station 1, CRC left off).
struct BuiltCase {
    const char* name;
    RegisterRequest request;
    const char* body;
};

void PrintTo(const BuiltCase& c, std::ostream* os)
{
    *os << c.name;
}

// Changes and returns its own copy. Requests that don't pass through here keep station 0, which is
// why the read bodies below begin with 00.
RegisterRequest AtStation(std::uint8_t station, RegisterRequest request)
{
    request.station = station;
    return request;
}

// One word for each of the eight offset registers, including both ends of the signed range.
const std::array<std::uint16_t, 8> kEightWords = {0x0096, 0xFF6A, 0x000C, 0x0026, 0xFFF4, 0x03E8, 0x7FFF, 0x8000};

// A channel's address is the block's start plus index times registers per channel: channel 8 of
// Resistances32 is 0x0320 + 7 * 2 = 0x032E with a count of 2. In the block write, 00 08 counts
// registers and the following 10 is the 16 data bytes in hex.
const BuiltCase kBuilt[] = {
    {"TemperatureCh1", ChannelRead(Block::Temperatures, 0), "00 03 00 28 00 01"},
    {"TemperatureCh8", ChannelRead(Block::Temperatures, 7), "00 03 00 2F 00 01"},
    {"FineTemperatures", BlockRead(Block::FineTemperatures), "00 03 00 3C 00 08"},
    {"FineTemperatureCh5", ChannelRead(Block::FineTemperatures, 4), "00 03 00 40 00 01"},
    {"Station", BlockRead(Block::Station), "00 03 00 01 00 01"},
    {"HardwareId", BlockRead(Block::HardwareId), "00 03 00 21 00 01"},
    {"Resistances", BlockRead(Block::Resistances), "00 03 00 50 00 08"},
    {"Resistance32Ch1", ChannelRead(Block::Resistances32, 0), "00 03 03 20 00 02"},
    {"Resistance32Ch8", ChannelRead(Block::Resistances32, 7), "00 03 03 2E 00 02"},
    {"Resistances32", BlockRead(Block::Resistances32), "00 03 03 20 00 10"},
    {"OffsetCh7Write", AtStation(1, ChannelWrite(Block::Offsets, 6, 0x7FFF)), "01 06 01 FA 7F FF"},
    {"BValueCh8Write", AtStation(0xF7, ChannelWrite(Block::BValues, 7, 0x0F6E)), "F7 06 02 5F 0F 6E"},
    {"ParityWrite", AtStation(1, ChannelWrite(Block::ParityCode, 0, 2)), "01 06 00 09 00 02"},
    {"OffsetsWrite", AtStation(1, BlockWrite(Block::Offsets, kEightWords)),
     "01 10 01 F4 00 08 10 00 96 FF 6A 00 0C 00 26 FF F4 03 E8 7F FF 80 00"},
};

class BuiltRequests : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltRequests, CarryTheMapsRegistersInTheirBytes)
{
    const BuiltCase& c = GetParam();
    EXPECT_EQ(BytesToHexText(RequestBody(c.request)), c.body);
    const ByteFrame frame = RequestFrame(c.request);
    // Dropping the last two bytes leaves the body without its CRC, which the next check covers
    // over the full length.
    EXPECT_EQ(BytesToHexText(ByteFrame(frame.begin(), frame.end() - 2)), c.body);
    EXPECT_TRUE(CheckFrameCrc(frame, static_cast<std::int16_t>(frame.size())));
}

INSTANTIATE_TEST_SUITE_P(Map, BuiltRequests, ::testing::ValuesIn(kBuilt),
                         [](const ::testing::TestParamInfo<BuiltCase>& info) { return std::string(info.param.name); });

TEST(ToolRequests, AreFramedWithTheirCrcLowByteFirst)
{
    // CRCs worked out apart from the code (Modbus CRC-16 over the bytes).
    const std::vector<std::uint16_t> two = {0x0096, 0xFF6A};
    // The CRC here is 0x0204, sent as 04 02.
    EXPECT_EQ(BytesToHexText(ReadRequest(1, 0x0028, 1)), "01 03 00 28 00 01 04 02");
    EXPECT_EQ(BytesToHexText(ReadRequest(1, 0x032E, 2)), "01 03 03 2E 00 02 A4 46");
    EXPECT_EQ(BytesToHexText(WriteSingleRequest(7, 0x025F, 0x0F6E)), "07 06 02 5F 0F 6E 3C 1A");
    EXPECT_EQ(BytesToHexText(WriteMultipleRequest(1, 0x01F4, two)), "01 10 01 F4 00 02 04 00 96 FF 6A D1 7B");
}

} // namespace
