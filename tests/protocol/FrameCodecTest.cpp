/*
 * Checks the text and byte conversions around an RTU frame: hex text to bytes, the CRC put on and
 * verified, bytes back to display text, a signed register value and a comma-separated integer
 * list. Request cases go the whole way, from typed text through BuildRequestFrame to the shown
 * frame, and are then verified by CheckFrameCrc. The CRC is also compared with a second
 * calculation kept in this test, so an error in the production loop cannot confirm itself.
 */
#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The CRC straight from its definition, bit by bit over the message read as
// one reflected polynomial, independent of the production loop.
std::uint16_t ReferenceCrc(const ByteFrame& data)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : data) {
        for (int bit = 0; bit < 8; ++bit) {
            // Bits enter lowest first, and the polynomial is applied only when the entering and
            // leaving bits differ. For byte 0x01 the first step has 1 against 1, giving 0x7FFF;
            // the second has 0 against 1, giving 0x3FFF ^ 0xA001 = 0x9FFE.
            const bool in = ((byte >> bit) & 1) != 0;
            const bool out = (crc & 1) != 0;
            crc >>= 1;
            if (in != out)
                crc ^= 0xA001;
        }
    }
    return crc;
}

// The frame is written as BytesToHexText shows it, in capitals with single blanks. Its last two
// bytes are the CRC: 0x0204 appears as 04 02.
struct RequestCase {
    const char* text;
    const char* frame;
};

void PrintTo(const RequestCase& row, std::ostream* out)
{
    *out << '"' << row.text << '"';
}

class RequestFrames : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestFrames, TextBecomesFrameWithCrcLowByteFirst)
{
    const auto frame = BuildRequestFrame(GetParam().text);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(BytesToHexText(*frame), GetParam().frame);
    EXPECT_TRUE(CheckFrameCrc(*frame, static_cast<std::int16_t>(frame->size())));
}

// The two 3C rows differ in letter case and outer blanks yet must give the same frame.
INSTANTIATE_TEST_SUITE_P(Codec, RequestFrames,
    ::testing::Values(
        RequestCase{"01 03 00 28 00 01", "01 03 00 28 00 01 04 02"},
        RequestCase{"00 03 00 00 00 05", "00 03 00 00 00 05 84 18"},
        RequestCase{"01 03 00 3c 00 01", "01 03 00 3C 00 01 44 06"},
        RequestCase{"  01 03 00 3C 00 01 ", "01 03 00 3C 00 01 44 06"},
        RequestCase{"01 06 01 F4 00 96", "01 06 01 F4 00 96 49 AA"},
        RequestCase{"01 06 02 58 0F 6E", "01 06 02 58 0F 6E 8D BD"}));

TEST(HexText, RejectsTextThatIsNotTwoDigitTokens)
{
    // A double blank makes an empty token, 0G would pass a parser that stops at the first bad
    // digit, and 100 has three digits. Both functions must refuse the whole text, or a mistyped
    // request would go out altered.
    for (const char* bad : {"", "   ", "01  03", "1 03", "001 03", "0G 03", "01,03", "01 3", "100"}) {
        EXPECT_FALSE(HexTextToBytes(bad, " ").has_value()) << '"' << bad << '"';
        EXPECT_FALSE(BuildRequestFrame(bad).has_value()) << '"' << bad << '"';
    }
}

// Blanks around the text are trimmed first, so a trailing one makes no empty
// last token.
TEST(HexText, TrailingBlankIsTrimmedNotAnEmptyToken)
{
    EXPECT_EQ(HexTextToBytes("01 03 ", " "), (ByteFrame{0x01, 0x03}));
    const auto frame = BuildRequestFrame("01 03 ");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(BytesToHexText(*frame), BytesToHexText(*BuildRequestFrame("01 03")));
}

TEST(HexText, CaseOfDigitsDoesNotMatter)
{
    EXPECT_EQ(*HexTextToBytes("3c fa Fb", " "), (ByteFrame{0x3C, 0xFA, 0xFB}));
}

TEST(HexText, DisplayTextPadsAndNeverEndsWithBlank)
{
    EXPECT_EQ(BytesToHexText({0x0A}), "0A");
    EXPECT_EQ(BytesToHexText({0x00, 0xff, 0x0a}), "00 FF 0A");
    EXPECT_EQ(BytesToHexText({}), "");
}

TEST(Crc, MatchesBitwiseDefinitionOnManyFrames)
{
    ByteFrame data;
    // A fixed seed gives the same bytes on each run, so a failing length can be repeated. The
    // unsigned arithmetic wraps by definition.
    std::uint32_t seed = 12345;
    for (int length = 0; length < 300; ++length) {
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        // The CRC comes back through low and high. The reference runs over data afterwards, so
        // data must still hold only the message; at length 0 both bytes are 0xFF, the start value.
        AppendCrc16(data, static_cast<std::int16_t>(data.size()), low, high);
        const std::uint16_t expected = ReferenceCrc(data);
        ASSERT_EQ(low, expected & 0xFF) << "length " << length;
        ASSERT_EQ(high, expected >> 8) << "length " << length;
        seed = seed * 1103515245 + 12345;
        // Growing by one byte after each comparison covers lengths 0 to 299.
        data.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
}

TEST(Crc, CheckRejectsShortSwappedAndCorruptFrames)
{
    EXPECT_FALSE(CheckFrameCrc({}, 0));
    EXPECT_FALSE(CheckFrameCrc({0x01}, 1));
    // Two bytes have room for a CRC but for no message before it.
    EXPECT_FALSE(CheckFrameCrc({0x01, 0x03}, 2));

    ByteFrame good = *BuildRequestFrame("01 03 00 28 00 01");
    EXPECT_TRUE(CheckFrameCrc(good, 8));
    ByteFrame swapped = good;
    std::swap(swapped[6], swapped[7]);
    EXPECT_FALSE(CheckFrameCrc(swapped, 8));
    ByteFrame corrupt = good;
    // Turns 0x28 into 0x29; a CRC-16 catches any single flipped bit.
    corrupt[3] ^= 0x01;
    EXPECT_FALSE(CheckFrameCrc(corrupt, 8));
    // A length larger than the frame must not read past its end.
    EXPECT_TRUE(CheckFrameCrc(good, 200));
}

TEST(TwoByteValue, SignedBigEndian)
{
    struct Case {
        std::uint8_t a, b;
        float value;
    };
    // The first byte is the high one: 0xF800 is 63488, and less 65536 that is -2048. A float holds
    // 16-bit integers exactly, so comparing for equality is sound.
    for (const Case c : {Case{0x00, 0xFA, 250}, Case{0x7F, 0xFF, 32767}, Case{0x80, 0x00, -32768},
                         Case{0xFF, 0xFF, -1}, Case{0xF8, 0x00, -2048}}) {
        float value = 0;
        byte_to_Integer(value, c.a, c.b);
        EXPECT_EQ(value, c.value);
    }
}

TEST(IntegerList, ParsesTheDetectionRates)
{
    const auto rates = initArr_Long("300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200");
    ASSERT_TRUE(rates.has_value());
    ASSERT_EQ(rates->size(), 11u);
    EXPECT_EQ(rates->front(), 300);
    EXPECT_EQ(rates->back(), 115200);
    // One leading sign is accepted. Below, one bad entry spoils the whole list, whether an empty
    // item, a blank, a doubled or lone sign, or a number too large for 32 bits.
    EXPECT_EQ(*initArr_Long("-5,+7"), (std::vector<std::int32_t>{-5, 7}));
    for (const char* bad : {"", "1,,2", "1,x", "99999999999", "1 ,2", "+-2", "5,+-7", "+", "1,+"})
        EXPECT_FALSE(initArr_Long(bad).has_value()) << bad;
}

} // namespace
