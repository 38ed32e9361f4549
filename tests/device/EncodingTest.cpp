/*
 * Pins down how typed text becomes register bytes and how raw register values become display text.
 * The parsers and the rounding are tested alone first, then the encoders that yield two bytes,
 * then the way back to text. Inputs sit mostly at the edges: ties, the ends of the 16-bit and
 * 32-bit ranges, and text that must give no value at all.
 */
#include "device/ValueEncoding.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct DecimalCase {
    const char* text;
    std::optional<double> value;
};

TEST(Encoding, DecimalTextAcceptsPlainNotationOnly)
{
    const DecimalCase cases[] = {
        {"10", 10.0},       {"-1.5", -1.5},      {"+2.25", 2.25},   {"  0.125\t", 0.125}, {".5", 0.5},
        {"-.5", -0.5},      {"5.", 5.0},         {"007", 7.0},      {"", std::nullopt},   {" ", std::nullopt},
        {"abc", std::nullopt}, {"1a", std::nullopt}, {"1e3", std::nullopt}, {"1E3", std::nullopt},
        {"0x10", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"-", std::nullopt},
        {".", std::nullopt}, {"1.2.3", std::nullopt}, {"1,5", std::nullopt}, {"- 5", std::nullopt},
        {"1 0", std::nullopt}, {"--1", std::nullopt}, {"１２", std::nullopt},
    };
    // The texts go through fromUtf8 because the table's last entry holds full-width digits, which
    // count as refused characters and not as 12.
    for (const DecimalCase& c : cases)
        EXPECT_EQ(ParseDecimal(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

TEST(Encoding, WholeNumberTextRefusesFractionsAndValuesBeyond32Bits)
{
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"300", 300}, {" -1 ", -1}, {"+7", 7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"1.5", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt},
        {"x1", std::nullopt}, {"1e2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWholeNumber(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

TEST(Encoding, HalvesRoundToTheEvenNeighbour)
{
    // The .5 inputs are exact in binary, so they are true ties: 12.5 goes down to 12 and 37.5 up
    // to 38, both even.
    const struct {
        double in, out;
    } cases[] = {{12.5, 12}, {37.5, 38}, {-12.5, -12}, {-13.5, -14}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {-2.6, -3}, {7, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

struct RegisterCase {
    const char* text;
    const char* hex; // nullptr: cannot be encoded
};

// Runs one encoder over a table and compares the bytes as hex text. It has to return void because
// ASSERT_TRUE leaves by a bare return; that skips the remaining cases and keeps an empty result
// from being dereferenced.
void ExpectEncodings(std::optional<RegisterBytes> (*encode)(const QString&), std::initializer_list<RegisterCase> cases)
{
    for (const RegisterCase& c : cases) {
        const auto bytes = encode(QString::fromUtf8(c.text));
        if (c.hex == nullptr) {
            EXPECT_FALSE(bytes.has_value()) << '"' << c.text << '"';
            continue;
        }
        ASSERT_TRUE(bytes.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(RegisterHexText(*bytes), QString::fromUtf8(c.hex)) << '"' << c.text << '"';
    }
}

TEST(Encoding, OffsetsAreHundredthsInSixteenBitTwosComplement)
{
    // Worked through: -0.125 is -12.5 hundredths, the tie goes to -12, and that is FF F4. 327.67
    // is 32767, the highest that fits, so 327.68 has no encoding.
    ExpectEncodings(EncodeOffset, {
        {"0.125", "00 0C"}, {"0.375", "00 26"}, {"-0.125", "FF F4"}, {"1.5", "00 96"}, {"-1.5", "FF 6A"},
        {"10", "03 E8"},   {"-10", "FC 18"},   {"327.67", "7F FF"}, {"-327.68", "80 00"}, {"50", "13 88"},
        {"0", "00 00"},    {" 0.01 ", "00 01"}, {"0.994", "00 63"},
        {"327.68", nullptr}, {"-327.69", nullptr}, {" ", nullptr}, {"", nullptr}, {"abc", nullptr},
    });
}

TEST(Encoding, BValuesAreWholeNumbersInSixteenBitTwosComplement)
{
    // Range is judged after rounding: 32767.4 becomes 32767 and fits, while 32767.5 ties to the
    // even 32768 and is refused.
    ExpectEncodings(EncodeBValue, {
        {"3950", "0F 6E"},   {"3950.5", "0F 6E"}, {"3951.5", "0F 70"}, {"-1", "FF FF"}, {"32767", "7F FF"},
        {"-32768", "80 00"}, {"32767.4", "7F FF"}, {"32768", nullptr}, {"-32769", nullptr}, {"32767.5", nullptr},
        {"abc", nullptr},    {"", nullptr},
    });
}

TEST(Encoding, StationAddressSplitsIntoQuotientAndRemainderOf256)
{
    // Each byte keeps the low eight bits of its part, and division truncates toward zero. So -300
    // gives quotient -1 and remainder -44, FF D4, where two's complement would be FE D4. Values
    // over 65535 wrap: 70000 leaves 4464, 11 70.
    const struct {
        std::int32_t value;
        const char* hex;
    } cases[] = {
        {300, "01 2C"}, {0, "00 00"}, {255, "00 FF"}, {65535, "FF FF"}, {65536, "00 00"}, {70000, "11 70"},
        {-1, "00 FF"},  {-300, "FF D4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StationAddressHexText(c.value), QString::fromUtf8(c.hex)) << c.value;
}

TEST(Encoding, TemperatureTextMarksTheErrorValueBeforeScaling)
{
    // The error value is matched on the raw number, so -2048 is an error under both divisors while
    // -2047 is an ordinary reading. Trailing zeros are dropped: 250 / 10 reads 25.
    const struct {
        float raw, divisor;
        const char* text;
    } cases[] = {
        {-2048, 10, "错误"}, {-2048, 100, "错误"}, {-2047, 10, "-204.7"}, {250, 10, "25"}, {-5, 10, "-0.5"},
        {253, 10, "25.3"},   {2501, 100, "25.01"}, {2500, 100, "25"},    {-2047, 100, "-20.47"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemperatureText(c.raw, c.divisor), QString::fromUtf8(c.text)) << c.raw << " / " << c.divisor;
    EXPECT_EQ(ScaledText(-2048, 100), QStringLiteral("-20.48")) << "offsets know no error value";
}

} // namespace
