#include "Collision.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

namespace {

bool PassesCrc(const ByteFrame& frame)
{
    return CheckFrameCrc(frame, static_cast<std::int16_t>(frame.size()));
}

constexpr LineMode k8N1 {9600, 8, 'N', 1};

struct CollisionCase {
    const char* name;
    std::vector<ByteFrame> replies;
    ByteFrame received;
};

void PrintTo(const CollisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Collisions : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(Collisions, ReadAsAReceiverSamplesTheLine)
{
    EXPECT_EQ(BytesToHexText(CollidedOnLine(GetParam().replies, k8N1)), BytesToHexText(GetParam().received));
}

// Bit by bit, 1 idle, the second unit three bits late, low wins:
//   FF: 0 11111111 1     and  111 0 11111111 1
//   line 0 11011111 1111: one character, data 1,1,0,1,1,1,1,1 LSB first = FB.
//   00: 0 00000000 1     and  111 0 00000000 1
//   line 0 00000000 0 0 0 1: 00, then a start bit at 10 whose data
//   reads 0 then idle ones = FE.
INSTANTIATE_TEST_SUITE_P(Collision, Collisions, ::testing::Values(
    CollisionCase {"OneReplyPassesAsItIs", {{0x03, 0x03, 0x02}}, {0x03, 0x03, 0x02}},
    CollisionCase {"TwoAlikeStillGarble", {{0xFF}, {0xFF}}, {0xFB}},
    CollisionCase {"TwoLowBytesMakeAnExtraCharacter", {{0x00}, {0x00}}, {0x00, 0xFE}},
    CollisionCase {"NothingSent", {}, {}}));

TEST(Collision, TwoAlikeAnswersNeverPassTheCrc)
{
    const ByteFrame reply = WithCrc16({0x03, 0x03, 0x02, 0x00, 0x03});
    EXPECT_TRUE(PassesCrc(reply));
    EXPECT_FALSE(PassesCrc(CollidedOnLine({reply, reply}, k8N1)));
}

} // namespace
