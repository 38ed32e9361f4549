/*
 * Checks that decimal text becomes a scaled whole number with ties going to the even neighbour,
 * from two independent sides. A table pairs chosen texts with fixed results, and a sweep writes
 * out each thousandth in a range and compares the outcome with plain integer arithmetic. The input
 * stays text throughout, because 2.675 has no exact binary form and a double would lose the tie.
 */
#include "device/ValueEncoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct RoundingCase {
    const char* text;
    int decimals;
    std::int64_t scaled;
};

void PrintTo(const RoundingCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" at " << c.decimals;
}

// Expected values from Python's decimal module (quantize, ROUND_HALF_EVEN),
// worked out once outside this code.
const RoundingCase kRounding[] = {
    {"1.015", 2, 102},
    {"2.675", 2, 268},
    {"-2.675", 2, -268},
    {"0.125", 2, 12},
    {"0.135", 2, 14},
    {"-0.005", 2, 0},
    {"+.5", 0, 0},
    {"1.5", 0, 2},
    {"2.5", 0, 2},
    {"-2.5", 0, -2},
    {"5.", 0, 5},
    {".25", 1, 2},
    {"0.35", 1, 4},
    {"1.00500000000000000001", 2, 101},
    {"123456789012.345", 3, 123456789012345},
    {"999999999999999.995", 2, 100000000000000000},
    {"0.0049999999", 2, 0},
    {"  7.125  ", 2, 712},
    {"-0.000", 2, 0},
    {"12.3456785", 6, 12345678},
    {"3950.5", 0, 3950},
    {"000001.0150", 2, 102},
};

class DecimalRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(DecimalRounding, TiesGoToEvenOnTheDigitsAsWritten)
{
    const RoundingCase& c = GetParam();
    EXPECT_EQ(ScaleDecimalHalfEven(QString::fromLatin1(c.text), c.decimals), c.scaled);
}

INSTANTIATE_TEST_SUITE_P(Table, DecimalRounding, ::testing::ValuesIn(kRounding));

TEST(DecimalRoundingForm, RefusesWhatIsNotPlainDecimalOrDoesNotFit)
{
    // The last text scales to 1234567890123456750, which a 64-bit integer could hold, yet it must
    // be refused: the accepted length is tighter than the type's range.
    for (const char* text : {"", " ", "abc", "1e2", "0x10", "1.2.3", "- 1", "1 000", "inf", "NaN", ".", "+",
                             "1234567890123456789", "12345678901234567.5"}) {
        EXPECT_EQ(ScaleDecimalHalfEven(QString::fromLatin1(text), 2), std::nullopt) << '"' << text << '"';
    }
    EXPECT_EQ(ScaleDecimalHalfEven(QStringLiteral("1"), 7), std::nullopt) << "decimals beyond the documented 6";
}

// The oracle: floor division of thousandths by ten, the remainder deciding,
// a remainder of exactly five going to the even quotient. Written apart
// from the code's digit walk, which rounds the magnitude and signs it after.
std::int64_t HundredthsOfThousandths(std::int64_t thousandths)
{
    std::int64_t quotient = thousandths / 10;
    std::int64_t remainder = thousandths % 10;
    // C++ division truncates toward zero, so a negative remainder is moved to the floor. For -2675
    // the pair -267 and -5 becomes -268 and 5, and the even quotient -268 stands.
    if (remainder < 0) {
        quotient -= 1;
        remainder += 10;
    }
    if (remainder > 5 || (remainder == 5 && std::llabs(quotient) % 2 == 1))
        return quotient + 1;
    return quotient;
}

std::string ThousandthsText(std::int64_t thousandths)
{
    const std::int64_t magnitude = std::llabs(thousandths);
    std::string fraction = std::to_string(magnitude % 1000);
    // Without the padding 5 would read 0.5 instead of 0.005. The sign is added separately, since
    // -5 / 1000 is 0 and would drop it.
    fraction.insert(0, 3 - fraction.size(), '0');
    return (thousandths < 0 ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
}

TEST(DecimalRoundingExhaustive, EveryThreeDecimalOffsetAgreesWithIntegerArithmetic)
{
    int ties = 0;
    // One tie falls in every ten steps: 32769 on each side of zero, which gives the 65538 checked
    // below.
    for (std::int64_t n = -327685; n <= 327685; ++n) {
        const std::string text = ThousandthsText(n);
        const auto scaled = ScaleDecimalHalfEven(QString::fromStdString(text), 2);
        ASSERT_EQ(scaled, HundredthsOfThousandths(n)) << text;
        ties += std::llabs(n) % 10 == 5 ? 1 : 0;
    }
    EXPECT_EQ(ties, 65538) << "every tie of the range was among the inputs";
}

} // namespace
