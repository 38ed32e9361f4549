/*
 * Checks how the text of write arguments becomes register words. ParseChannelValues takes
 * "channel=value" arguments and gives a map from channel to word, while the four setting parsers
 * each turn one text into one code. Both tests run over tables in which a row holds either the
 * expected words or the mark of a refusal, and a refusal must carry the usage exit code.
 */
#include "cli/WriteArguments.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ChannelCase {
    const char* name;
    Block block;
    QStringList arguments;
    // As empty means refused, a row cannot expect success with no words.
    ChannelWords words; // empty: a usage error
};

void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.name;
}

ChannelWords AllChannels(std::uint16_t word)
{
    ChannelWords words;
    for (int ch = 1; ch <= 8; ++ch)
        words[ch] = word;
    return words;
}

// Offsets are rounded to hundredths on the decimal text, ties to even: 1.025 is 102.5 and gives
// 102, but -1.0250001 is past the tie and gives -103, or 0xFF99. The range is checked after
// rounding: -327.685 is -32768.5 and still fits as -32768, while 327.675 rounds to 32768 and is
// refused. B values are never rounded or wrapped, and even 3950.0 is refused for its point.
const ChannelCase kChannelCases[] = {
    {"OffsetInHundredths", Block::Offsets, {"1=0.5"}, {{1, 50}}},
    {"OffsetTiesToEven", Block::Offsets, {"1=0.125", "2=0.375", "3=-0.125"}, {{1, 12}, {2, 38}, {3, 0xFFF4}}},
    {"OffsetExtremes", Block::Offsets, {"7=327.67", "8=-327.68"}, {{7, 0x7FFF}, {8, 0x8000}}},
    {"OffsetForAllChannels", Block::Offsets, {"all=-10"}, AllChannels(0xFC18)},
    {"OffsetBeyondSixteenBits", Block::Offsets, {"1=327.68"}, {}},
    {"OffsetNotANumber", Block::Offsets, {"1=abc"}, {}},
    {"OffsetWithExponent", Block::Offsets, {"1=1e2"}, {}},
    {"ChannelNine", Block::Offsets, {"9=1"}, {}},
    {"ChannelZero", Block::Offsets, {"0=1"}, {}},
    {"ChannelNamedTwice", Block::Offsets, {"1=0.5", "1=0.6"}, {}},
    {"ChannelTwiceThroughAll", Block::Offsets, {"all=0", "3=1"}, {}},
    {"NoEqualsSign", Block::Offsets, {"1"}, {}},
    {"NoArguments", Block::Offsets, {}, {}},
    {"BValueWholeNumbers", Block::BValues, {"1=3950", "2=1", "3=+3435", "4=65535"},
     {{1, 0x0F6E}, {2, 1}, {3, 3435}, {4, 0xFFFF}}},
    {"BValueAsReadShowsIt", Block::BValues, {"5=65436", "6=32768"}, {{5, 0xFF9C}, {6, 0x8000}}},
    {"BValueBeyondSixteenBits", Block::BValues, {"1=65536"}, {}},
    {"BValueBelowSigned", Block::BValues, {"1=-32769"}, {}},
    {"BValueUnsignedWithFraction", Block::BValues, {"1=40000.5"}, {}},
    {"BValueNegativeIsNotWrapped", Block::BValues, {"1=-5"}, {}},
    {"BValueMinusOneIsNot65535", Block::BValues, {"1=-1"}, {}},
    {"BValueZero", Block::BValues, {"1=0"}, {}},
    {"BValueFractionIsNotRounded", Block::BValues, {"1=3435.7"}, {}},
    {"BValueHalfIsNotRounded", Block::BValues, {"1=3950.5"}, {}},
    {"BValueWholeWithPoint", Block::BValues, {"1=3950.0"}, {}},
    {"OffsetTieOnTheDecimalText", Block::Offsets, {"1=1.015", "2=1.025", "3=-1.015", "4=0.005", "5=0.015"},
     {{1, 102}, {2, 102}, {3, 0xFF9A}, {4, 0}, {5, 2}}},
    {"OffsetPastTheTieRoundsAway", Block::Offsets, {"1=1.0150001", "2=-1.0250001"}, {{1, 102}, {2, 0xFF99}}},
    {"OffsetRoundingToTheLastWord", Block::Offsets, {"1=327.674", "2=-327.675", "3=-327.685"}, {{1, 0x7FFF}, {2, 0x8000}, {3, 0x8000}}},
    {"OffsetRoundingPastTheLastWord", Block::Offsets, {"1=327.675"}, {}},
};

class ChannelValues : public ::testing::TestWithParam<ChannelCase> {};

// Compares the whole map, so a channel that was not named must not appear in it.
TEST_P(ChannelValues, EncodeOrRefuse)
{
    const ChannelCase& c = GetParam();
    const auto words = ParseChannelValues(c.block, c.arguments);
    if (c.words.empty()) {
        ASSERT_FALSE(words);
        EXPECT_EQ(words.Error().code, ExitCode::Usage);
        // A refused row ends here, as there are no words to compare.
        return;
    }
    ASSERT_TRUE(words) << words.Error().message.toStdString();
    EXPECT_EQ(*words, c.words);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelValues, ::testing::ValuesIn(kChannelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingValues, CodesOfTheUnitsLists)
{
    const struct {
        // The four parsers share one signature, so one table can drive them all through a function
        // pointer.
        Result<std::uint16_t> (*parse)(const QString&);
        const char* text;
        // No value means the text is refused. A station is its own code, 1 to 247; the other
        // settings give a code in place of the value, 9600 baud being 5 and 1.5 stop bits 1.
        // Parity ignores case.
        std::optional<std::uint16_t> code;
    } cases[] = {
        {ParseStation, "1", 1},        {ParseStation, "247", 247},     {ParseStation, "0", std::nullopt},
        {ParseStation, "248", std::nullopt}, {ParseStation, "1.5", std::nullopt}, {ParseStation, "x", std::nullopt},
        {ParseBaudCode, "1200", 2},    {ParseBaudCode, "9600", 5},     {ParseBaudCode, "43000", 8},
        {ParseBaudCode, "115200", 11}, {ParseBaudCode, "300", std::nullopt}, {ParseBaudCode, "9601", std::nullopt},
        {ParseParityCode, "none", 0},  {ParseParityCode, "odd", 1},    {ParseParityCode, "EVEN", 2},
        {ParseParityCode, "mark", std::nullopt},
        {ParseStopBitsCode, "1", 0},   {ParseStopBitsCode, "1.5", 1},  {ParseStopBitsCode, "2", 2},
        {ParseStopBitsCode, "3", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto code = c.parse(QString::fromLatin1(c.text));
        if (!c.code) {
            EXPECT_FALSE(code) << c.text;
            EXPECT_EQ(code.Error().code, ExitCode::Usage) << c.text;
        } else {
            ASSERT_TRUE(code) << c.text;
            EXPECT_EQ(*code, *c.code) << c.text;
        }
    }
}

} // namespace
