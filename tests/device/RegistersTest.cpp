/*
 * Holds the register map and its decoders to a second, hand-written copy of the same facts. Each
 * block's address, size, divisor and flags are compared first, then words are decoded through the
 * map's entry for their block, so a wrong divisor or error flag there also shows up as a wrong
 * reading. A sweep over all 16-bit words ties the decoder to the console's error text. The code
 * lists for baud rate, parity and stop bits are checked in both directions.
 */
#include "device/Registers.h"

#include "device/ValueEncoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

namespace {

// Each block as the transmitter documents it: where it starts, how many
// registers it takes, how a register is read.
struct BlockCase {
    const char* name;
    Block block;
    std::uint16_t address;
    // Counts registers, not channels: resistances32 has 16 because each of its eight channels
    // takes two.
    std::uint16_t registers;
    std::uint16_t divisor;
    bool errorValue;
    bool writable;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// type; failures then show the block's name.
void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

const BlockCase kBlocks[] = {
    {"station", Block::Station, 0x0001, 1, 1, false, true},
    {"baud", Block::BaudCode, 0x0003, 1, 1, false, true},
    {"stopbits", Block::StopBitsCode, 0x0008, 1, 1, false, true},
    {"parity", Block::ParityCode, 0x0009, 1, 1, false, true},
    {"module-temperature", Block::ModuleTemperature, 0x0020, 1, 10, true, false},
    {"hardware-id", Block::HardwareId, 0x0021, 1, 1, false, false},
    {"temperatures", Block::Temperatures, 0x0028, 8, 10, true, false},
    {"fine-temperatures", Block::FineTemperatures, 0x003C, 8, 100, true, false},
    {"resistances", Block::Resistances, 0x0050, 8, 1, false, false},
    {"offsets", Block::Offsets, 0x01F4, 8, 100, false, true},
    {"bvalues", Block::BValues, 0x0258, 8, 1, false, true},
    {"resistances32", Block::Resistances32, 0x0320, 16, 1, false, false},
};

class RegisterMap : public ::testing::TestWithParam<BlockCase> {};

TEST_P(RegisterMap, BlockLiesWhereTheTransmitterKeepsIt)
{
    const BlockCase& c = GetParam();
    const RegisterBlock& info = BlockInfo(c.block);
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.address, c.address);
    EXPECT_EQ(info.RegisterCount(), c.registers);
    EXPECT_EQ(info.divisor, c.divisor);
    EXPECT_EQ(info.hasErrorValue, c.errorValue);
    EXPECT_EQ(info.writable, c.writable);
    // The name must lead back to the same block, so names have to be unique across the map.
    EXPECT_EQ(BlockNamed(c.name), c.block);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RegisterMap, ::testing::ValuesIn(kBlocks), [](const auto& info) {
    // GoogleTest allows only letters, digits and underscores in a parameter's test name, so
    // hyphens are removed: fine-temperatures becomes finetemperatures. Two names that differ only
    // in hyphens would collide.
    std::string name = info.param.name;
    std::erase(name, '-');
    return name;
});

TEST(RegisterMapOrder, BlocksAreInRegisterOrderAndNeverOverlap)
{
    // Equality is allowed because blocks may touch, as module-temperature at 0x0020 and
    // hardware-id at 0x0021 do. Comparing neighbours is enough once the order holds.
    for (std::size_t i = 1; i < kRegisterMap.size(); ++i)
        EXPECT_LE(kRegisterMap[i - 1].EndAddress(), kRegisterMap[i].address) << kRegisterMap[i].name;
    EXPECT_FALSE(BlockNamed("all").has_value());
    EXPECT_FALSE(BlockNamed("Temperatures").has_value());
}

struct DecodeCase {
    const char* name;
    Block block;
    // In the order they are read; a two-register value has its upper word first.
    std::vector<std::uint16_t> words;
    // Empty where the words stand for no reading, whether an error value, a value out of range or
    // a missing word.
    std::optional<double> value;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The same word reads differently by block. 0xF800 is -2048 when signed: an error for
// temperatures, but -20.48 as an offset. B values and resistances are unsigned here, so 0xFF9C is
// 65436. The pair 0x0001, 0x86A0 is 65536 + 34464 = 100000, and from 0x80000000 upward a 32-bit
// resistance has no value.
const DecodeCase kDecodes[] = {
    {"TenthsOfADegree", Block::Temperatures, {253}, 25.3},
    {"NegativeTenths", Block::Temperatures, {0xFFFB}, -0.5},
    {"ErrorValueInTenths", Block::Temperatures, {0xF800}, std::nullopt},
    {"ErrorValueInHundredths", Block::FineTemperatures, {0xF800}, std::nullopt},
    {"LowestNonErrorTenths", Block::Temperatures, {0xF801}, -204.7},
    {"Hundredths", Block::FineTemperatures, {2501}, 25.01},
    {"OffsetAtTheErrorValueIsAValue", Block::Offsets, {0xF800}, -20.48},
    {"OffsetLowest", Block::Offsets, {0x8000}, -327.68},
    {"BValueUnsigned", Block::BValues, {0xFF9C}, 65436},
    {"Resistance16Unsigned", Block::Resistances, {0xFFFF}, 65535},
    {"Resistance32UpperWordFirst", Block::Resistances32, {0x0001, 0x86A0}, 100000},
    {"Resistance32Highest", Block::Resistances32, {0x7FFF, 0xFFFF}, 2147483647},
    {"Resistance32FromTwoToThe31", Block::Resistances32, {0x8000, 0x0000}, std::nullopt},
    {"Resistance32OpenSensor", Block::Resistances32, {0xFFFF, 0xFFFF}, std::nullopt},
    {"Resistance32MissingLowerWord", Block::Resistances32, {0x0001}, std::nullopt},
    {"ModuleTemperatureError", Block::ModuleTemperature, {0xF800}, std::nullopt},
    {"ModuleTemperature", Block::ModuleTemperature, {0x00FD}, 25.3},
    {"HardwareId", Block::HardwareId, {0x012C}, 300},
    {"BaudCodeIsItsCode", Block::BaudCode, {8}, 8},
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, RegisterWordsToAReading)
{
    const DecodeCase& c = GetParam();
    const auto value = DecodeValue(BlockInfo(c.block), c.words);
    // Presence has to match first; after this, one check on value covers both dereferences below.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
        EXPECT_DOUBLE_EQ(*value, *c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Decoding, ::testing::ValuesIn(kDecodes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decoding, BlockOfEightTakesItsWordsInChannelOrder)
{
    // Six words cover three of the eight channels. The result must still have eight entries, with
    // the unreached ones empty, so that an index keeps meaning its channel.
    const auto values = DecodeBlock(BlockInfo(Block::Resistances32), std::vector<std::uint16_t> {0, 1, 0, 2, 0x8000, 0});
    ASSERT_EQ(values.size(), 8U);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 2.0);
    EXPECT_EQ(values[2], std::nullopt) << "2^31 and above";
    EXPECT_EQ(values[3], std::nullopt) << "no words for it";
}

// The decoders and the console's box texts are one idea: a channel reads as
// an error exactly when the console shows 错误.
TEST(Decoding, ErrorValueAgreesWithTheConsolesText)
{
    // The counter is wider than a register because a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
        const auto w = static_cast<std::uint16_t>(word);
        const bool consoleError = TemperatureText(SignedRegister(w), 10.0f) == QStringLiteral("错误");
        ASSERT_EQ(!DecodeTemperature(w, 10).has_value(), consoleError) << word;
    }
}

TEST(CodeLists, BaudRatesByCode)
{
    // The position in the list is the code, so 9600 at index 5 is code 5. Codes 0, 1 and 12 have
    // no rate.
    const std::optional<std::int32_t> expected[] = {std::nullopt, std::nullopt, 1200, 2400, 4800, 9600, 19200,
                                                    38400,        43000,        56000, 57600, 115200, std::nullopt};
    for (std::size_t code = 0; code < std::size(expected); ++code)
        EXPECT_EQ(BaudOfCode(static_cast<std::uint16_t>(code)), expected[code]) << code;
    EXPECT_EQ(CodeOfBaud(9600), 5);
    EXPECT_EQ(CodeOfBaud(115200), 11);
    EXPECT_EQ(CodeOfBaud(300), std::nullopt) << "the PC side has 300, the unit has not";
    EXPECT_EQ(CodeOfBaud(0), std::nullopt) << "the codes without a rate are not a rate of 0";
}

TEST(CodeLists, ParityAndStopBitsByCodeAndName)
{
    EXPECT_EQ(ParityOfCode(0), Parity::None);
    EXPECT_EQ(ParityOfCode(1), Parity::Odd);
    EXPECT_EQ(ParityOfCode(2), Parity::Even);
    EXPECT_EQ(ParityOfCode(3), std::nullopt);
    EXPECT_EQ(ParityNamed("odd"), Parity::Odd);
    // Names match by exact case.
    EXPECT_EQ(ParityNamed("ODD"), std::nullopt);
    EXPECT_EQ(ParityName(Parity::Even), "even");

    EXPECT_EQ(StopBitsOfCode(0), StopBits::One);
    EXPECT_EQ(StopBitsOfCode(1), StopBits::OneAndHalf);
    EXPECT_EQ(StopBitsOfCode(2), StopBits::Two);
    EXPECT_EQ(StopBitsOfCode(3), std::nullopt);
    EXPECT_EQ(StopBitsNamed("1.0"), StopBits::One) << "as the console's list writes it";
    EXPECT_EQ(StopBitsNamed("2.0"), StopBits::Two);
    EXPECT_EQ(StopBitsNamed("1.5"), StopBits::OneAndHalf);
    EXPECT_EQ(StopBitsNamed("3"), std::nullopt);
    EXPECT_EQ(StopBitsCount(StopBits::OneAndHalf), 1.5);
}

} // namespace
