/*
 * Checks that bytes and big-endian words are read from the data of a reply and that a position
 * reaching into the two CRC bytes gives no value.
 */
#include "protocol/ReplyFields.h"

#include <gtest/gtest.h>

namespace {

// Values are read only from the data in front of the CRC.
TEST(ReplyFields, ReadsOnlyDataBytesBeforeTheCrc)
{
    // Nine bytes, so offsets 0 to 6 are readable and 7 and 8 are the CRC. A double word at 4 would
    // need bytes 4 to 7.
    const ByteFrame reply = {0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB};
    EXPECT_EQ(ReplyWord(reply, 3), 0x1234);
    EXPECT_EQ(ReplyWord(reply, 5), 0x5678);
    EXPECT_FALSE(ReplyWord(reply, 6).has_value()); // would take a CRC byte
    EXPECT_EQ(ReplyDoubleWord(reply, 3), 0x12345678u);
    EXPECT_FALSE(ReplyDoubleWord(reply, 4).has_value());
    EXPECT_EQ(ReplyByte(reply, 6), 0x78);
    EXPECT_FALSE(ReplyByte(reply, 7).has_value());

    const ByteFrame exception = {0x01, 0x83, 0x02, 0xC0, 0xF1};
    EXPECT_FALSE(ReplyWord(exception, 3).has_value());
    EXPECT_FALSE(ReplyByte(exception, 4).has_value());
    for (const ByteFrame& tiny : {ByteFrame{}, ByteFrame{0x01}, ByteFrame{0x01, 0x02}})
        EXPECT_FALSE(ReplyByte(tiny, 0).has_value());
}

TEST(ReplyFields, RegisterWordsAllOrNone)
{
    const ByteFrame reply = {0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB};
    EXPECT_EQ(ReplyWords(reply, 2), (std::vector<std::uint16_t>{0x1234, 0x5678}));
    EXPECT_EQ(ReplyWords(reply, 1), (std::vector<std::uint16_t>{0x1234}));
    // Asking for no words succeeds with an empty list, which differs from the missing value of a
    // failed read.
    EXPECT_EQ(ReplyWords(reply, 0), std::vector<std::uint16_t>{});
    EXPECT_FALSE(ReplyWords(reply, 3).has_value()); // would take the CRC as a word
    const ByteFrame exception = {0x01, 0x83, 0x02, 0xC0, 0xF1};
    EXPECT_FALSE(ReplyWords(exception, 1).has_value());
}

} // namespace
