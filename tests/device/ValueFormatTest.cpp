/*
 * Checks that a register block's raw words come out the same in the table's text and in JSON. A
 * table of single values runs through ValueText and ValueJson with the expected strings written
 * out. A sweep over the 16-bit words of three scaled blocks instead takes its expectations from
 * the console's own TemperatureText and ScaledText, so the two ways of showing a number cannot
 * drift apart. The last test gives ValueTexts and JsonValue a block with too few words.
 */
#include "device/ValueFormat.h"

#include "device/ValueEncoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// One value of a block as its words, and how the table and JSON show it.
struct ShownCase {
    // Becomes part of the GoogleTest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Block block;
    std::vector<std::uint16_t> words;
    const char* text;
    const char* json; // the value in compact JSON
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShownCase; without it a failure would print the struct's bytes.
void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << c.name;
}

// Signed blocks read 0xFFFB as 65531 - 65536 = -5, shown in tenths as -0.5. 0xF800 is -2048: an
// error in the temperature blocks, but a plain -20.48 among the offsets. A 32-bit value is upper
// word first: 0x0001 * 65536 + 0x86A0 = 100000.
const ShownCase kShown[] = {
    {"TemperatureTenths", Block::Temperatures, {253}, "25.3", "25.3"},
    {"TemperatureWholeDegrees", Block::Temperatures, {250}, "25", "25"},
    {"TemperatureBelowZero", Block::Temperatures, {0xFFFB}, "-0.5", "-0.5"},
    {"TemperatureInError", Block::Temperatures, {0xF800}, "error", "null"},
    {"TemperatureNextToTheErrorValue", Block::Temperatures, {0xF801}, "-204.7", "-204.7"},
    {"FineTemperature", Block::FineTemperatures, {2501}, "25.01", "25.01"},
    {"FineTemperatureInErrorIsNotMinus20_48", Block::FineTemperatures, {0xF800}, "error", "null"},
    {"OffsetKnowsNoErrorValue", Block::Offsets, {0xF800}, "-20.48", "-20.48"},
    {"OffsetHundredths", Block::Offsets, {5}, "0.05", "0.05"},
    {"OffsetHighest", Block::Offsets, {0x7FFF}, "327.67", "327.67"},
    {"OffsetLowest", Block::Offsets, {0x8000}, "-327.68", "-327.68"},
    {"BValueReadUnsigned", Block::BValues, {0xFF9C}, "65436", "65436"},
    {"BValueDefault", Block::BValues, {0x0F6E}, "3950", "3950"},
    {"ResistanceUnsigned", Block::Resistances, {0xFFFF}, "65535", "65535"},
    {"Resistance32UpperWordFirst", Block::Resistances32, {0x0001, 0x86A0}, "100000", "100000"},
    {"Resistance32Highest", Block::Resistances32, {0x7FFF, 0xFFFF}, "2147483647", "2147483647"},
    {"Resistance32FromTwoToThe31IsNotShown", Block::Resistances32, {0x8000, 0x0000}, "over range", "null"},
    {"StationWholeWord", Block::Station, {0x012C}, "300", "300"},
    {"BaudCode", Block::BaudCode, {5}, "9600", "9600"},
    {"BaudCode43000IsShownAsItIs", Block::BaudCode, {8}, "43000", "43000"},
    {"BaudCodeWithoutARate", Block::BaudCode, {1}, "unsupported (code 1)", "null"},
    {"BaudCodeBeyondTheList", Block::BaudCode, {12}, "unknown (code 12)", "null"},
    {"BaudCodeWithAHighByte", Block::BaudCode, {0x0105}, "unknown (code 261)", "null"},
    {"ParityCode", Block::ParityCode, {2}, "even", "\"even\""},
    {"ParityCodeBeyondTheList", Block::ParityCode, {3}, "unknown (code 3)", "null"},
    {"StopBitsOneAndAHalf", Block::StopBitsCode, {1}, "1.5", "1.5"},
    {"StopBitsTwo", Block::StopBitsCode, {2}, "2", "2"},
    {"ModuleTemperatureBelowZero", Block::ModuleTemperature, {0xFFFB}, "-0.5", "-0.5"},
    {"ModuleTemperatureInError", Block::ModuleTemperature, {0xF800}, "error", "null"},
    {"HardwareId", Block::HardwareId, {300}, "300", "300"},
};

QString CompactJson(const QJsonValue& value)
{
    // QJsonDocument takes only an array or object at the top, so the value is wrapped and the
    // brackets are cut off again: "[25.3]" has 6 bytes, of which the middle 4 stay.
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, AsTextAndAsJson)
{
    const ShownCase& c = GetParam();
    const RegisterBlock& info = BlockInfo(c.block);
    EXPECT_EQ(ValueText(info, c.words).toStdString(), c.text);
    EXPECT_EQ(CompactJson(ValueJson(info, c.words)).toStdString(), c.json);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shown, ::testing::ValuesIn(kShown),
                         [](const auto& info) { return std::string(info.param.name); });

// The JSON number and the table's text say what the console's box would say,
// for every word a scaled register can hold.
TEST(ShownLikeTheConsole, EveryScaledWordInBothNotations)
{
    for (const Block block : {Block::Temperatures, Block::FineTemperatures, Block::Offsets}) {
        const RegisterBlock& info = BlockInfo(block);
        // The counter is wider than a register on purpose: a 16-bit one would wrap from 0xFFFF to
        // 0 and the loop would not end.
        for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
            const std::uint16_t words[] = {static_cast<std::uint16_t>(word)};
            const QString console = TemperatureText(SignedRegister(words[0]), static_cast<float>(info.divisor));
            const QString json = CompactJson(ValueJson(info, words));
            // Both conditions matter: a block without an error value, such as the offsets, goes on
            // to the number comparison whatever TemperatureText says. ASSERT stops at the first
            // mismatch instead of logging up to 65536 per block.
            if (info.hasErrorValue && console == QStringLiteral("错误")) {
                ASSERT_EQ(json, QStringLiteral("null")) << info.name << ' ' << word;
                continue;
            }
            const QString scaled = ScaledText(SignedRegister(words[0]), static_cast<float>(info.divisor));
            ASSERT_EQ(json, scaled) << info.name << ' ' << word;
            ASSERT_EQ(ValueText(info, words), scaled) << info.name << ' ' << word;
        }
    }
}

TEST(ShownLikeTheConsole, ChannelBlocksGiveEightValuesAndNullForMissingWords)
{
    const RegisterBlock& info = BlockInfo(Block::Resistances32);
    // Three pairs for eight channels: 10000, 0xFFFFFFFF and 1. The text keeps "over range" apart
    // from a missing channel, while JSON has null for both.
    const std::vector<std::uint16_t> words {0, 10000, 0xFFFF, 0xFFFF, 0, 1};
    EXPECT_EQ(ValueTexts(info, words),
              (QStringList {"10000", "over range", "1", QString(), QString(), QString(), QString(), QString()}));
    EXPECT_EQ(CompactJson(JsonValue(info, words)), QStringLiteral("[10000,null,1,null,null,null,null,null]"));
}

} // namespace
