// The trim arithmetic against cases worked out by hand: the reading holds
// the offset in force, so new = old + reference - mean, in hundredths,
// ties to even.
#include "calib/Calibration.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using calib::Sample;
using calib::Verdict;

// In a row's reads -2048 therefore means a channel in error, not -20.48 °C.
constexpr std::uint16_t kError = 0xF800; // -2048

// Gives the register's two's complement word: -20 becomes 0xFFEC.
std::uint16_t Word(int hundredths)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(hundredths));
}

// Reads whose CH1 is each of the values, the other channels at 25.00 °C.
std::vector<Sample> Channel1Reads(const std::vector<int>& hundredths)
{
    std::vector<Sample> samples;
    for (const int value : hundredths) {
        Sample sample;
        // The fill comes first, as it would otherwise overwrite CH1 at index 0.
        sample.fill(Word(2500));
        sample[0] = Word(value);
        samples.push_back(sample);
    }
    return samples;
}

// One trim of CH1. The reference and the allowed spread are texts in °C, so they pass through the
// parser as well; for a verdict other than Trimmed newOffset repeats oldOffset, since nothing may
// move then.
struct TrimCase {
    const char* name;
    std::vector<int> reads; // CH1, hundredths; -2048 in error
    int oldOffset;          // hundredths
    const char* reference;
    const char* maxSpread;
    Verdict verdict;
    int newOffset;
};

void PrintTo(const TrimCase& row, std::ostream* out)
{
    *out << row.name;
}

// Worked in hundredths, the offset in force carries on as -20 + 2500 - 2510 = -30, and below zero
// as 3 - 1000 + 1005 = 8. The spread is the highest read less the lowest, 2500 - 2495 = 5 at the
// limit. Past the bottom, -32768 + 2499 - 2500 = -32769 no longer fits a signed 16-bit register.
const TrimCase kTrims[] = {
    // mean 24.92: 0.08 short of 25
    {"MeanBelowTheReference", {2490, 2492, 2494}, 0, "25.00", "0.05", Verdict::Trimmed, 8},
    // reads 25.10 with -0.20 in force: the unit alone would read 25.30
    {"TheOffsetInForceIsCarriedOn", {2510, 2510, 2510}, -20, "25", "0.05", Verdict::Trimmed, -30},
    {"AboveTheReference", {2503}, 7, "25.00", "0.05", Verdict::Trimmed, 4},
    // mean 25.005: -0.5 hundredths, a tie, to the even 0
    {"HalfAHundredthDownToEven", {2500, 2501}, 0, "25.00", "0.05", Verdict::Trimmed, 0},
    // mean 25.015: -1.5, a tie, to the even -2
    {"HalfAHundredthUpToEven", {2501, 2502}, 0, "25.00", "0.05", Verdict::Trimmed, -2},
    // 25.005 - 25.00 = 0.5 hundredths, a tie, to 0; 25.0051 is past it
    {"AReferenceFinerThanTheRegisterTies", {2500}, 0, "25.005", "0.05", Verdict::Trimmed, 0},
    {"AReferencePastTheTie", {2500}, 0, "25.0051", "0.05", Verdict::Trimmed, 1},
    {"AReferenceTieToEvenUp", {2500}, 0, "25.015", "0.05", Verdict::Trimmed, 2},
    // mean 25.00333: -0.333 to 0; mean 25.00667: -0.667 to -1
    {"AThirdOfAHundredth", {2500, 2500, 2501}, 0, "25", "0.05", Verdict::Trimmed, 0},
    {"TwoThirdsOfAHundredth", {2501, 2501, 2500}, 0, "25", "0.05", Verdict::Trimmed, -1},
    {"BelowZero", {-1005, -1005}, 3, "-10.00", "0.05", Verdict::Trimmed, 8},
    // spread 0.05 is still settled, 0.06 is not
    {"SpreadAtTheLimitIsSettled", {2495, 2500, 2497}, 0, "25", "0.05", Verdict::Trimmed, 3},
    {"SpreadPastTheLimit", {2494, 2500}, 10, "25", "0.05", Verdict::NotSettled, 10},
    {"NoSpreadAllowedAndNone", {2498, 2498}, 0, "25", "0", Verdict::Trimmed, 2},
    {"NoSpreadAllowedAndSome", {2498, 2499}, 0, "25", "0", Verdict::NotSettled, 0},
    {"OneReadInError", {2500, -2048, 2500}, 5, "25", "0.05", Verdict::InError, 5},
    // 32757 + 10 is the register's top; 32760 + 10 is past it
    {"UpToTheRegistersTop", {2500}, 32757, "25.10", "0.05", Verdict::Trimmed, 32767},
    {"PastTheRegistersTop", {2500}, 32760, "25.10", "0.05", Verdict::OutOfRange, 32760},
    {"PastTheRegistersBottom", {2500}, -32768, "24.99", "0.05", Verdict::OutOfRange, -32768},
};

class Trims : public ::testing::TestWithParam<TrimCase> {};

// Runs one row through Trim with a reference for CH1 alone, so exactly one trim has to come back.
TEST_P(Trims, NewOffsetAndVerdict)
{
    const TrimCase& row = GetParam();
    std::vector<std::uint16_t> offsets(kChannelCount, 0);
    offsets[0] = Word(row.oldOffset);
    calib::Settings settings;
    // References are keyed by channel number from 1, whereas offsets and samples are indexed from
    // 0. The parsed value is dereferenced unchecked, so each row's text has to be a valid
    // temperature.
    settings.references[1] = *calib::ParseCelsius(QString::fromLatin1(row.reference));
    settings.maxSpread = *calib::ParseCelsius(QString::fromLatin1(row.maxSpread));

    const auto trims = calib::Trim(Channel1Reads(row.reads), offsets, settings);

    // ASSERT, because the lines below index the first trim.
    ASSERT_EQ(trims.size(), 1U);
    EXPECT_EQ(trims[0].channel, 1);
    EXPECT_EQ(trims[0].verdict, row.verdict);
    EXPECT_EQ(trims[0].oldOffset, row.oldOffset);
    EXPECT_EQ(trims[0].newOffset, row.newOffset);
    // A trim that lands on the old offset changes nothing: the tie rounded down to 0 is Trimmed,
    // yet has nothing to write.
    EXPECT_EQ(trims[0].Changes(), row.verdict == Verdict::Trimmed && row.newOffset != row.oldOffset);
}

// The row names become test names, so they have to be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Calibration, Trims, ::testing::ValuesIn(kTrims),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Calibration, EachChannelToItsOwnReference)
{
    // CH2 reads 24.90 and 24.94, CH5 30.07 twice, CH7 in error: only the
    // channels with a reference are trimmed, each to its own.
    Sample first;
    first.fill(Word(2500));
    Sample second = first;
    // Index 1 is CH2, index 4 CH5 and index 6 CH7.
    first[1] = Word(2490);
    second[1] = Word(2494);
    first[4] = second[4] = Word(3007);
    // In error in the first read only; the second keeps CH7 at 25.00.
    first[6] = kError;
    const std::vector<Sample> samples = {first, second};
    const std::vector<std::uint16_t> offsets = {0, Word(-15), 0, 0, Word(40), 0, 0, 0};
    calib::Settings settings;
    // References are in ten-thousandths of a degree, so 300000 is 30.00 °C. CH5 is given before
    // CH2, but the trims are expected by ascending channel. maxSpread stays at its default, which
    // has to let CH2's 0.04 through.
    settings.references = {{5, 300000}, {2, 250000}};

    const auto trims = calib::Trim(samples, offsets, settings);

    ASSERT_EQ(trims.size(), 2U);
    EXPECT_EQ(trims[0].channel, 2);
    EXPECT_EQ(trims[0].newOffset, -15 + 8) << "mean 24.92";
    EXPECT_DOUBLE_EQ(trims[0].readings.Mean(), 24.92);
    EXPECT_DOUBLE_EQ(trims[0].readings.Spread(), 0.04);
    EXPECT_EQ(trims[1].channel, 5);
    // CH5 reads 0.07 above its 30.00, so 40 + 3000 - 3007 = 33.
    EXPECT_EQ(trims[1].newOffset, 40 - 7);
    EXPECT_DOUBLE_EQ(trims[1].readings.Spread(), 0.0);

    // CH7 was no hindrance above while it had no reference; with one, a single read in error is
    // enough to refuse it.
    settings.references = {{7, 250000}};
    const auto inError = calib::Trim(samples, offsets, settings);
    ASSERT_EQ(inError.size(), 1U);
    EXPECT_EQ(inError[0].verdict, Verdict::InError);
}

// The result is in °C although the reference goes in as ten-thousandths: (25.01 + 25.02) / 2 -
// 25.00 = 0.015. CH2 stands at the helper's 25.00 against 25.01, which gives -0.01. A channel in
// error has no residual at all.
TEST(Calibration, ResidualIsTheMeanLessTheReference)
{
    const auto samples = Channel1Reads({2501, 2502});
    EXPECT_DOUBLE_EQ(*calib::Residual(samples, 1, 250000), 0.015);
    EXPECT_DOUBLE_EQ(*calib::Residual(samples, 2, 250100), -0.01);
    EXPECT_EQ(calib::Residual(Channel1Reads({-2048}), 1, 250000), std::nullopt);
}

// nullopt stands for a refused text, the empty one included.
struct ListCase {
    const char* text;
    std::optional<std::vector<int>> channels;
};

void PrintTo(const ListCase& row, std::ostream* out)
{
    *out << '"' << row.text << '"';
}

// Channels come back in ascending order, so "7,2-4" gives 2, 3, 4, 7. A channel named twice is
// refused, as in "1-3,3", and so are a falling range and anything outside 1 to 8.
const ListCase kLists[] = {
    {"1-8", std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}},
    {"3", std::vector<int>{3}},
    {"7,2-4", std::vector<int>{2, 3, 4, 7}},
    {" 1 , 5 ", std::vector<int>{1, 5}},
    {"", std::nullopt},
    {"0-3", std::nullopt},
    {"1-9", std::nullopt},
    {"4-2", std::nullopt},
    {"1-3,3", std::nullopt},
    {"1,,2", std::nullopt},
    {"1-2-3", std::nullopt},
    {"all", std::nullopt},
    {"1.5", std::nullopt},
};

class ChannelLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(ChannelLists, Parse)
{
    EXPECT_EQ(calib::ParseChannelList(QString::fromLatin1(GetParam().text)), GetParam().channels);
}

// No name generator here: texts such as "1,,2" would not do as test names, so the rows are
// numbered and PrintTo shows the text.
INSTANTIATE_TEST_SUITE_P(Calibration, ChannelLists, ::testing::ValuesIn(kLists));

TEST(Calibration, OffsetsShownToTwoPlaces)
{
    struct Shown {
        std::int16_t hundredths;
        const char* text;
    };
    // -1 checks that the sign survives when the whole degrees are 0. -32768 is the one value whose
    // positive counterpart does not fit 16 bits.
    const Shown kShown[] = {
        {0, "0.00"}, {12, "0.12"}, {-1, "-0.01"}, {2500, "25.00"}, {-32768, "-327.68"}, {32767, "327.67"},
    };
    for (const Shown& shown : kShown)
        EXPECT_EQ(calib::HundredthsText(shown.hundredths), QString::fromLatin1(shown.text)) << shown.hundredths;
}

TEST(Calibration, ReferenceFileLines)
{
    // Takes in a comment line, a CRLF ending, an empty line, spaces around the parts and a comment
    // after a value. 24.9985 keeps all four places as 249985.
    const auto file = calib::ParseReferenceFile(QStringLiteral("# bath at 25\n1=25.02\r\n\n  3 = 24.9985 # block\n"));
    EXPECT_EQ(file.error, QString());
    EXPECT_EQ(file.references, (std::map<int, calib::TenThousandths>{{1, 250200}, {3, 249985}}));

    struct Refused {
        const char* text;
        const char* error;
    };
    // Lines count from 1, and a channel given twice is reported at its second line. A file with
    // nothing but comments and empty lines is an error too, without a line number.
    const Refused kRefused[] = {
        {"1=25\n9=25\n", "line 2: expected CH=°C with CH 1 to 8, e.g. 3=25.02"},
        {"1=25\n1=26\n", "line 2: channel 1 is given twice"},
        {"2 25.0\n", "line 1: expected CH=°C with CH 1 to 8, e.g. 3=25.02"},
        {"2=warm\n", "line 1: expected CH=°C with CH 1 to 8, e.g. 3=25.02"},
        {"# nothing\n\n", "no CH=°C line"},
    };
    for (const Refused& refused : kRefused) {
        // Read as UTF-8 because the expected messages hold a degree sign.
        const auto bad = calib::ParseReferenceFile(QString::fromUtf8(refused.text));
        EXPECT_EQ(bad.error, QString::fromUtf8(refused.error)) << refused.text;
        // A file is taken whole or not at all: the valid first line of "1=25, 9=25" must not leave
        // a reference behind.
        EXPECT_TRUE(bad.references.empty()) << refused.text;
    }
}

} // namespace
