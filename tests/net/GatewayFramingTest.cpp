// The conversion at a gateway line's edge, fed as a TCP stream feeds it:
// whole ADUs, split ones, several in one read, a late one before the answer,
// and a stream out of step. CRCs below are the well-known ones of these
// frames, not worked out by the code under test.
#include "net/GatewayFraming.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Framing = NetAddress::Framing;

ByteFrame Bytes(const std::string& hex)
{
    ByteFrame bytes;
    std::istringstream in(hex);
    for (std::string token; in >> token;)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    return bytes;
}

// 01 03 00 01 00 01: read the station register of unit 1.
const ByteFrame kRequest = Bytes("01 03 00 01 00 01 D5 CA");

TEST(GatewayFraming, EachRequestGoesOutUnderTheNextTransactionWithoutItsCrc)
{
    GatewayFraming framing(Framing::ModbusTcp);
    EXPECT_EQ(framing.Outgoing(kRequest), Bytes("00 01 00 00 00 06 01 03 00 01 00 01"));
    EXPECT_EQ(framing.Outgoing(kRequest), Bytes("00 02 00 00 00 06 01 03 00 01 00 01"));
    // A spoilt CRC or a stub is no frame of the engine's: Modbus TCP cannot carry it.
    EXPECT_EQ(framing.Outgoing(Bytes("01 03 00 01 00 01 D5 CB")), std::nullopt);
    EXPECT_EQ(framing.Outgoing(Bytes("01")), std::nullopt);
}

TEST(GatewayFraming, ASerialServerCarriesTheBytesAsTheyAre)
{
    GatewayFraming framing(Framing::RtuOverTcp);
    EXPECT_EQ(framing.Outgoing(kRequest), kRequest);
    framing.Incoming(Bytes("FF 01 03"));
    EXPECT_EQ(framing.TakeReplies(), Bytes("FF 01 03"));
    EXPECT_EQ(framing.TakeReplies(), ByteFrame());
}

struct StreamCase {
    const char* name;
    // What the connection brings after one request (transaction 1), read by read.
    std::vector<const char*> reads;
    // What each read makes ready, as RTU.
    std::vector<const char*> ready;
    int late;
};

void PrintTo(const StreamCase& row, std::ostream* out)
{
    *out << row.name;
}

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, RepliesComeOutAsRtuFramesWithTheirCrc)
{
    GatewayFraming framing(Framing::ModbusTcp);
    ASSERT_TRUE(framing.Outgoing(kRequest));
    ASSERT_EQ(GetParam().reads.size(), GetParam().ready.size());
    for (std::size_t i = 0; i < GetParam().reads.size(); ++i) {
        framing.Incoming(Bytes(GetParam().reads[i]));
        EXPECT_EQ(framing.TakeReplies(), Bytes(GetParam().ready[i])) << "after read " << i + 1;
    }
    EXPECT_EQ(framing.LateReplies(), GetParam().late);
}

INSTANTIATE_TEST_SUITE_P(
    GatewayFraming, Streams,
    ::testing::Values(
        StreamCase {"Whole", {"00 01 00 00 00 05 01 03 02 00 01"}, {"01 03 02 00 01 79 84"}, 0},
        StreamCase {"SplitInTheHeaderAndInThePdu",
                    {"00 01 00", "00 00 05 01 03", "02 00 01"},
                    {"", "", "01 03 02 00 01 79 84"}, 0},
        StreamCase {"ALateOneAheadInTheSameRead",
                    {"00 07 00 00 00 05 01 03 02 00 02 00 01 00 00 00 05 01 03 02 00 01"},
                    {"01 03 02 00 01 79 84"}, 1},
        // The unit identifier is not judged here: the reply check above
        // names another station's answer.
        StreamCase {"AnotherUnitPassesOn", {"00 01 00 00 00 05 02 03 02 00 01"}, {"02 03 02 00 01 3D 84"}, 0},
        // Out of step: nothing after a bad header can be trusted, so all of
        // it goes and the next whole ADU is taken again.
        StreamCase {"OutOfStepDropsWhatItHolds",
                    {"00 01 00 09 00 05 01 03 02 00 01", "00 01 00 00 00 05 01 03 02 00 01"},
                    {"", "01 03 02 00 01 79 84"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// What came for a request and was not passed up, for the message that says
// so: bytes that came are never told as silence.
struct UnpassedCase {
    const char* name;
    std::vector<const char*> reads; // after the request of transaction 1
    std::optional<GatewayFraming::Unpassed::Kind> kind;
    std::uint16_t transaction;
    std::uint16_t length;
    std::size_t came;
    const char* bytes;
};

void PrintTo(const UnpassedCase& row, std::ostream* out)
{
    *out << row.name;
}

class Unpassed : public ::testing::TestWithParam<UnpassedCase> {};

using Kind = GatewayFraming::Unpassed::Kind;

TEST_P(Unpassed, SaysWhatCame)
{
    GatewayFraming framing(Framing::ModbusTcp);
    ASSERT_TRUE(framing.Outgoing(kRequest));
    for (const char* read : GetParam().reads) {
        framing.Incoming(Bytes(read));
        framing.TakeReplies();
    }
    const auto unpassed = framing.LastUnpassed();
    ASSERT_EQ(unpassed.has_value(), GetParam().kind.has_value());
    if (!unpassed)
        return;
    EXPECT_EQ(unpassed->kind, *GetParam().kind);
    EXPECT_EQ(unpassed->transaction, GetParam().transaction);
    EXPECT_EQ(unpassed->expected, 1);
    EXPECT_EQ(unpassed->length, GetParam().length);
    EXPECT_EQ(unpassed->came, GetParam().came);
    EXPECT_EQ(unpassed->bytes, Bytes(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    GatewayFraming, Unpassed,
    ::testing::Values(
        UnpassedCase {"NothingCame", {}, std::nullopt, 0, 0, 0, ""},
        UnpassedCase {"TheAnswer", {"00 01 00 00 00 05 01 03 02 00 01"}, std::nullopt, 0, 0, 0, ""},
        UnpassedCase {"AnotherTransaction", {"00 07 00 00 00 05 01 03 02 00 02"}, Kind::OtherTransaction, 7, 5, 5,
                      "00 07 00 00 00 05 01 03 02 00 02"},
        UnpassedCase {"FiveShort", {"00 01 00 00 00 0A", "01 03 02 00 01"}, Kind::Incomplete, 1, 10, 5,
                      "00 01 00 00 00 0A 01 03 02 00 01"},
        UnpassedCase {"PartOfAHeader", {"00 01 00"}, Kind::Incomplete, 1, 0, 0, "00 01 00"},
        UnpassedCase {"ALengthNoAduHas", {"00 01 00 00 FF FF 01 03 02 00 01"}, Kind::NotAnAdu, 1, 0xFFFF, 5,
                      "00 01 00 00 FF FF 01 03 02 00 01"},
        UnpassedCase {"AnotherProtocol", {"00 01 00 09 00 05 01 03 02 00 01"}, Kind::NotAnAdu, 1, 5, 5,
                      "00 01 00 09 00 05 01 03 02 00 01"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GatewayFraming, EachRequestRemembersItsOwnBytesAndForgetsWhatCameBefore)
{
    GatewayFraming framing(Framing::ModbusTcp);
    ASSERT_TRUE(framing.Outgoing(kRequest));
    EXPECT_EQ(framing.LastSent(), Bytes("00 01 00 00 00 06 01 03 00 01 00 01"));
    framing.Incoming(Bytes("00 09 00 00 00 05 01 03 02 00 01"));
    framing.TakeReplies();
    ASSERT_TRUE(framing.LastUnpassed());
    ASSERT_TRUE(framing.Outgoing(kRequest));
    EXPECT_EQ(framing.LastSent(), Bytes("00 02 00 00 00 06 01 03 00 01 00 01"));
    EXPECT_EQ(framing.LastUnpassed(), std::nullopt);
    // A frame Modbus TCP cannot carry never went.
    EXPECT_EQ(framing.Outgoing(Bytes("01")), std::nullopt);
    EXPECT_TRUE(framing.LastSent().empty());
}

// A header that promised more than came would otherwise swallow the next
// reply's first bytes and put the stream out of step for good.
TEST(GatewayFraming, AnAduStillShortWhenTheNextRequestGoesIsDropped)
{
    GatewayFraming framing(Framing::ModbusTcp);
    ASSERT_TRUE(framing.Outgoing(kRequest));
    framing.Incoming(Bytes("00 01 00 00 00 0A 01 03 02 00 01"));
    EXPECT_EQ(framing.TakeReplies(), ByteFrame());
    ASSERT_TRUE(framing.Outgoing(kRequest));
    framing.Incoming(Bytes("00 02 00 00 00 05 01 03 02 00 01"));
    EXPECT_EQ(framing.TakeReplies(), Bytes("01 03 02 00 01 79 84"));
}

} // namespace
