/*
 * Feeds hand-built reads to a TrendSeries and compares its statistics, storage, per-column ranges
 * and nearest-read lookup with figures worked out by hand. A read is one raw word per channel, or
 * nothing when it was missed, and goes in with its time in milliseconds, in rising order. The
 * constructor's first argument is how many raw units make a degree, so 253 with 10 reads as 25.3.
 * Decimation and the nearest read are driven mainly by tables whose rows become named test
 * instances. Each test builds its own series, so none depends on another having run.
 */
#include "trend/TrendSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Beside the type, where GoogleTest looks for it.
void PrintTo(const TrendSeries::Column& c, std::ostream* os)
{
    *os << "{" << c.column << ", " << c.minimum << ", " << c.maximum << (c.breakBefore ? ", break}" : "}");
}

namespace {

using Words = TrendSeries::Words;
// Taken for a temperature in tenths this would be -204.8, so an error word that slipped into the
// figures would show up as the minimum.
constexpr std::uint16_t kError = 0xF800; // -2048

Words AllChannels(std::uint16_t word)
{
    Words words;
    words.fill(word);
    return words;
}

// CH1 only matters; the other channels read 0.
Words FirstChannel(std::uint16_t word)
{
    Words words = AllChannels(0);
    words[0] = word;
    return words;
}

TEST(TrendSeriesStats, GapsAndErrorsStayOutOfEveryFigure)
{
    TrendSeries series(10);
    series.Add(0, FirstChannel(253));    // 25.3
    // Words are signed: 0xFFFB is -5 in 16 bits. Read as unsigned it would be 6553.1 and become
    // the maximum.
    series.Add(100, FirstChannel(0xFFFB)); // -0.5
    series.Add(200, std::nullopt);       // missed
    series.Add(300, FirstChannel(kError));
    series.Add(400, FirstChannel(100));  // 10.0

    const auto& ch1 = series.Stats(0);
    // Counts values, not reads: of five reads, the missed one and the error leave three.
    EXPECT_EQ(ch1.count, 3U);
    EXPECT_DOUBLE_EQ(*ch1.last, 10.0);
    EXPECT_DOUBLE_EQ(*ch1.minimum, -0.5);
    EXPECT_DOUBLE_EQ(*ch1.maximum, 25.3);
    EXPECT_NEAR(*ch1.mean, (25.3 - 0.5 + 10.0) / 3, 1e-12); // 11.6
    // CH2 read 0 four times, missed once.
    EXPECT_EQ(series.Stats(1).count, 4U);
    EXPECT_DOUBLE_EQ(*series.Stats(1).mean, 0.0);
}

TEST(TrendSeriesStats, TheLastOfAMissedReadIsNoneNotZero)
{
    TrendSeries series(10);
    series.Add(0, AllChannels(250));
    series.Add(100, std::nullopt);
    // A missed read is a gap in every channel at once, while the maximum still comes from the read
    // before it.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        EXPECT_EQ(series.Stats(ch).last, std::nullopt) << ch;
        EXPECT_EQ(series.ValueAt(1, ch), std::nullopt) << ch;
        EXPECT_DOUBLE_EQ(*series.Stats(ch).maximum, 25.0) << ch;
    }
}

TEST(TrendSeriesStats, NothingYetAndAfterClear)
{
    TrendSeries series(100);
    EXPECT_EQ(series.Stats(7).mean, std::nullopt);
    series.Add(0, AllChannels(2501)); // 25.01 in hundredths
    EXPECT_DOUBLE_EQ(*series.Stats(7).last, 25.01);
    // Clear forgets the statistics along with the reads, whereas running past the capacity keeps
    // them.
    series.Clear();
    EXPECT_EQ(series.Size(), 0U);
    EXPECT_EQ(series.Stats(7).count, 0U);
    EXPECT_EQ(series.Stats(7).minimum, std::nullopt);
}

TEST(TrendSeriesStorage, PastItsCapacityTheOldestGoButTheStatsKeepThem)
{
    // Room for three reads: after five, those at 1000 and 2000 are gone and index 0 is the read at
    // 3000. The mean is still (1 + 2 + 3 + 4 + 5) / 5 = 3.0, where the three kept would give 4.0.
    TrendSeries series(10, 3);
    for (std::uint16_t i = 1; i <= 5; ++i)
        series.Add(std::int64_t{i} * 1000, FirstChannel(static_cast<std::uint16_t>(i * 10))); // 1.0 .. 5.0
    ASSERT_EQ(series.Size(), 3U);
    EXPECT_EQ(series.TimeAt(0), 3000);
    EXPECT_EQ(series.TimeAt(2), 5000);
    EXPECT_DOUBLE_EQ(*series.ValueAt(0, 0), 3.0);
    EXPECT_DOUBLE_EQ(*series.Stats(0).minimum, 1.0);
    EXPECT_DOUBLE_EQ(*series.Stats(0).mean, 3.0);
}

TEST(TrendSeriesStorage, ADayAtOneSecondIsKept)
{
    TrendSeries series(10);
    // Both ends are included, which makes 86,401 reads, one more than the default capacity, so the
    // read at 0 is pushed out.
    for (std::int64_t s = 0; s <= 86'400; ++s)
        series.Add(s * 1000, AllChannels(static_cast<std::uint16_t>(s % 500)));
    EXPECT_EQ(series.Size(), 86'400U);
    EXPECT_EQ(series.TimeAt(0), 1000);
    // Words and a time per read, nothing per channel beyond the raw word.
    EXPECT_LE(sizeof(Words) + sizeof(std::int64_t), 24U);
}

// Ten reads of CH1, 100 ms apart from t = 0, in °C:
// 25, 21, 30, 19, 26, 24, 22, 28, 20, 27. `gaps` lists the reads missed.
struct DecimateCase {
    const char* name;
    std::vector<int> gaps;
    // Milliseconds, `from` included and `to` left out, cut into `columns` equal parts.
    std::int64_t from;
    std::int64_t to;
    int columns;
    // In time order. A column without a value is absent, and one with a gap between two values is
    // listed twice.
    std::vector<TrendSeries::Column> expected;
};

void PrintTo(const DecimateCase& c, std::ostream* os)
{
    *os << c.name;
}

// With read 5 missed and ten columns, column 5 is absent and column 6 carries the break. With read
// 3 missed and two columns, column 0 holds 25, 21, 30 and, past the gap, 26: two entries, the
// second with the break.
const DecimateCase kDecimateCases[] = {
    {"OneReadPerColumn", {}, 0, 1000, 10,
     {{0, 25, 25, false}, {1, 21, 21, false}, {2, 30, 30, false}, {3, 19, 19, false}, {4, 26, 26, false},
      {5, 24, 24, false}, {6, 22, 22, false}, {7, 28, 28, false}, {8, 20, 20, false}, {9, 27, 27, false}}},
    {"TwoReadsPerColumnGiveTheirRange", {}, 0, 1000, 5,
     {{0, 21, 25, false}, {1, 19, 30, false}, {2, 24, 26, false}, {3, 22, 28, false}, {4, 20, 27, false}}},
    {"AllInOneColumn", {}, 0, 1000, 1, {{0, 19, 30, false}}},
    {"AMissedReadBreaksTheLine", {5}, 0, 1000, 10,
     {{0, 25, 25, false}, {1, 21, 21, false}, {2, 30, 30, false}, {3, 19, 19, false}, {4, 26, 26, false},
      {6, 22, 22, true}, {7, 28, 28, false}, {8, 20, 20, false}, {9, 27, 27, false}}},
    {"AGapInsideAColumnSplitsIt", {3}, 0, 1000, 2,
     {{0, 21, 30, false}, {0, 26, 26, true}, {1, 20, 28, false}}},
    {"AGapBeforeTheFirstValueIsNoBreak", {0, 1}, 0, 1000, 5,
     {{1, 19, 30, false}, {2, 24, 26, false}, {3, 22, 28, false}, {4, 20, 27, false}}},
    {"AGapAtTheEndListsNothing", {9}, 800, 1000, 2, {{0, 20, 20, false}}},
    // [300, 700): the reads at 300, 400, 500 and 600, 100 ms a column.
    {"OnlyTheRangeAsked", {}, 300, 700, 4, {{0, 19, 19, false}, {1, 26, 26, false}, {2, 24, 24, false}, {3, 22, 22, false}}},
    // Columns of 250 ms: 0-249 {25,21,30}, 250-499 {19,26}, 500-749 {24,22,28}, 750-999 {20,27}.
    {"ColumnsThatDoNotDivideTheReads", {}, 0, 1000, 4,
     {{0, 21, 30, false}, {1, 19, 26, false}, {2, 22, 28, false}, {3, 20, 27, false}}},
    {"EverythingMissed", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 1000, 10, {}},
    {"NoColumns", {}, 0, 1000, 0, {}},
    {"AnEmptyRange", {}, 500, 500, 10, {}},
};

class Decimation : public ::testing::TestWithParam<DecimateCase> {};

TEST_P(Decimation, AMinimumAndAMaximumPerColumn)
{
    const DecimateCase& c = GetParam();
    const std::uint16_t raw[] = {250, 210, 300, 190, 260, 240, 220, 280, 200, 270};
    TrendSeries series(10);
    for (int i = 0; i < 10; ++i) {
        const bool missed = std::find(c.gaps.begin(), c.gaps.end(), i) != c.gaps.end();
        // The explicit optional gives both branches a common type, which nullopt and Words alone
        // do not have.
        series.Add(std::int64_t{i} * 100, missed ? std::nullopt : std::optional<Words>(FirstChannel(raw[i])));
    }
    EXPECT_EQ(series.Decimate(0, c.from, c.to, c.columns), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Decimation, ::testing::ValuesIn(kDecimateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's instances are registered as Table/Decimation, so this plain test forms a suite of
// its own and does not use the fixture class.
TEST(Decimation, AChannelInErrorIsAGapOnlyInItsOwnLine)
{
    TrendSeries series(10);
    Words words = AllChannels(250);
    series.Add(0, words);
    words[2] = kError;
    series.Add(100, words);
    words[2] = 260;
    series.Add(200, words);
    // Columns are 100 ms wide: the error at 100 leaves column 1 out and puts the break on column
    // 2.
    const std::vector<TrendSeries::Column> third{{0, 25, 25, false}, {2, 26, 26, true}};
    EXPECT_EQ(series.Decimate(2, 0, 300, 3), third);
    EXPECT_EQ(series.Decimate(1, 0, 300, 3).size(), 3U);
}

} // namespace

namespace {

struct NearestCase {
    const char* name;
    std::int64_t timeMs;
    // The index of the read, not its time.
    std::optional<std::size_t> read; // reads at 1000, 2000 and 4000 ms
};

void PrintTo(const NearestCase& c, std::ostream* os)
{
    *os << c.name;
}

// 3000 lies 1000 ms from both neighbours and goes to the earlier; at 3001 the later is nearer, 999
// ms against 1001. Times outside the reads take the first or the last.
const NearestCase kNearestCases[] = {
    {"BeforeTheFirst", 0, 0},
    {"OnARead", 2000, 1},
    {"CloserToTheLater", 3001, 2},
    {"HalfwayTakesTheEarlier", 3000, 1},
    {"CloserToTheEarlier", 2999, 1},
    {"PastTheLast", 9000, 2},
};

class NearestRead : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestRead, ByTimeWhateverTheReadHeld)
{
    TrendSeries series(10);
    series.Add(1000, FirstChannel(253));
    series.Add(2000, std::nullopt); // a missed read is a read all the same
    series.Add(4000, FirstChannel(kError));
    EXPECT_EQ(series.Nearest(GetParam().timeMs), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Table, NearestRead, ::testing::ValuesIn(kNearestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NearestRead, NoneBeforeAnyRead)
{
    EXPECT_EQ(TrendSeries(10).Nearest(1000), std::nullopt);
}

} // namespace
