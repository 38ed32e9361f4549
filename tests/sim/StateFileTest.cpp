/*
 * Checks the text form of the simulator's kept settings and its way to disk and back. String tests
 * run FormatState and ParseState directly, while the StateFolder tests go through SaveState and
 * LoadState in a temporary folder. The same two sample units pass through formatting, saving and
 * applying, so a field lost on the way shows up as an inequality. Failures are reported by an
 * empty optional or false, with the reason in the error string that the caller passes in.
 */
#include "StateFile.h"

#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The line that default settings must produce, and the valid base from which UnitWith makes broken
// ones.
constexpr const char* kDefaultUnit
    = "station=1 baud=5 stop=0 parity=0 offsets=0,0,0,0,0,0,0,0 b=3950,3950,3950,3950,3950,3950,3950,3950";

// Settings at the edges of what each field holds.
std::vector<TransmitterSettings> TwoUnits()
{
    TransmitterSettings first;
    // 247 is the highest station and 11 the highest baud code that the parser takes; the second
    // unit has 2, the lowest baud code.
    first.station = 247;
    first.baudCode = 11;
    first.stopCode = 2;
    first.parityCode = 1;
    // Offsets cover the full signed 16-bit range and B values the full unsigned one, so a mix-up
    // of the two types would change -32768 or 65535 on the way through.
    first.offsets = {-32768, 32767, -1, 0, 150, -150, 1, 2};
    first.bValues = {0, 65535, 3435, 3380, 4100, 1, 3950, 65436};
    TransmitterSettings second;
    second.station = 2;
    second.baudCode = 2;
    return {first, second};
}

std::string ReadAll(const fs::path& file)
{
    // Binary mode keeps line ends as they are, so comparisons are byte for byte.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

TEST(StateFile, TextIsAHeaderAndOneLinePerUnit)
{
    // Both units have station 1: formatting writes each one as given and does not merge equal
    // ones.
    EXPECT_EQ(FormatState({TransmitterSettings {}, TransmitterSettings {}}),
        std::string("tk47m-sim state 1\n") + kDefaultUnit + "\n" + kDefaultUnit + "\n");
}

TEST(StateFile, TextRoundTripsEveryField)
{
    std::string error;
    // An empty optional never equals a vector, so a refused text fails here too and prints its
    // reason.
    EXPECT_EQ(ParseState(FormatState(TwoUnits()), error), TwoUnits()) << error;
}

TEST(StateFile, FieldsInAnyOrderWithCommentsBlankLinesAndCrLf)
{
    std::string error;
    // Comments and a blank line may come even before the header. The unit line is indented, has
    // its fields in reverse order and ends in CR LF, so the CR must not stick to the last value,
    // station=9.
    const auto units = ParseState("# kept by tk47m-sim\r\n\r\ntk47m-sim state 1\r\n"
                                  "  b=1,2,3,4,5,6,7,8 offsets=-1,-2,-3,-4,5,6,7,8 parity=2 stop=2 baud=3 station=9\r\n"
                                  "# the end\n",
        error);
    ASSERT_TRUE(units) << error;
    ASSERT_EQ(units->size(), 1U);
    TransmitterSettings expected;
    expected.station = 9;
    expected.baudCode = 3;
    expected.stopCode = 2;
    expected.parityCode = 2;
    expected.offsets = {-1, -2, -3, -4, 5, 6, 7, 8};
    expected.bValues = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(units->front(), expected);
}

// A text that must be refused, with a piece of the message expected for it.
struct Corrupt {
    const char* name;
    std::string text;
    const char* says;
};

void PrintTo(const Corrupt& c, std::ostream* os)
{
    *os << c.name;
}

// kDefaultUnit with one field's text replaced.
std::string UnitWith(const std::string& field, const std::string& replacement)
{
    // The field may be just a key such as "offsets=": everything from there to the next space is
    // replaced. With "b=", the last field, no space follows and the rest of the line goes. The
    // field must occur in kDefaultUnit, or replace() throws std::out_of_range.
    std::string unit = kDefaultUnit;
    const auto at = unit.find(field);
    const auto end = unit.find(' ', at);
    return "tk47m-sim state 1\n" + unit.replace(at, end == std::string::npos ? std::string::npos : end - at, replacement) + "\n";
}

class CorruptState : public ::testing::TestWithParam<Corrupt> {};

// Only part of the message is compared, so a case can give as much of the wording as matters to
// it.
TEST_P(CorruptState, IsRefusedNamingTheLine)
{
    std::string error;
    EXPECT_EQ(ParseState(GetParam().text, error), std::nullopt);
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(StateFile, CorruptState, ::testing::Values(
    Corrupt {"Empty", "", "not a tk47m-sim state file"},
    Corrupt {"NoHeader", std::string(kDefaultUnit) + "\n", "line 1: not a tk47m-sim state file"},
    Corrupt {"OtherVersion", "tk47m-sim state 2\n", "line 1: not a tk47m-sim state file"},
    Corrupt {"NoUnit", "tk47m-sim state 1\n# nothing yet\n", "holds no unit"},
    Corrupt {"CutShort", "tk47m-sim state 1\nstation=1 baud=5 sto", "line 2: unknown field \"sto\""},
    Corrupt {"UnknownField", UnitWith("stop=0", "stop=0 colour=red"), "line 2: unknown field \"colour=red\""},
    Corrupt {"MissingField", UnitWith("parity=0", ""), "line 2: parity is missing"},
    Corrupt {"FieldTwice", UnitWith("stop=0", "stop=0 stop=1"), "line 2: stop given twice"},
    Corrupt {"Station0", UnitWith("station=1", "station=0"), "line 2: station wants a whole number from 1 to 247"},
    Corrupt {"Station248", UnitWith("station=1", "station=248"), "line 2: station wants"},
    Corrupt {"BaudCodeWithoutARate", UnitWith("baud=5", "baud=1"), "line 2: baud wants a whole number from 2 to 11"},
    Corrupt {"ParityCode3", UnitWith("parity=0", "parity=3"), "line 2: parity wants"},
    Corrupt {"HexValue", UnitWith("station=1", "station=0x1"), "line 2: station wants"},
    Corrupt {"NoValue", UnitWith("stop=0", "stop="), "line 2: stop wants"},
    Corrupt {"SevenOffsets", UnitWith("offsets=", "offsets=0,0,0,0,0,0,0"), "line 2: offsets wants 8 whole numbers"},
    Corrupt {"NineBValues", UnitWith("b=", "b=1,2,3,4,5,6,7,8,9"), "line 2: b wants 8 whole numbers"},
    Corrupt {"OffsetOutOfRange", UnitWith("offsets=", "offsets=0,0,0,32768,0,0,0,0"), "line 2: offsets wants"},
    Corrupt {"NotANumber", UnitWith("b=", "b=1,2,x,4,5,6,7,8"), "line 2: b wants"},
    Corrupt {"SecondUnitBroken", std::string("tk47m-sim state 1\n") + kDefaultUnit + "\nstation=2\n", "line 3: baud is missing"}));

// A folder of the test's own for state files.
class StateFolder : public ::testing::Test {
protected:
    // Gives the path only; nothing exists there until a test creates it.
    fs::path File() const { return m_folder.Path() / "units.state"; }

    // GoogleTest builds a new fixture for each test, so no test sees files left by another.
    TempFolder m_folder;
};

TEST_F(StateFolder, SavedUnitsLoadAgain)
{
    std::string error;
    ASSERT_TRUE(SaveState(File(), TwoUnits(), error)) << error;
    EXPECT_EQ(LoadState(File(), error), TwoUnits()) << error;
}

TEST_F(StateFolder, NoFileMeansNoUnitsAndNoError)
{
    std::string error;
    // An empty list means nothing has been kept yet, as on a first run. It must stay distinct from
    // nullopt, which means the file could not be used.
    EXPECT_EQ(LoadState(File(), error), std::vector<TransmitterSettings> {});
    EXPECT_EQ(error, "");
}

TEST_F(StateFolder, ACorruptFileIsNamedInTheError)
{
    WriteAll(File(), "tk47m-sim state 1\nstation=1\n");
    std::string error;
    EXPECT_EQ(LoadState(File(), error), std::nullopt);
    EXPECT_EQ(error.rfind("state file " + File().string() + ": line 2: ", 0), 0U) << error;

    EXPECT_EQ(LoadState(m_folder.Path(), error), std::nullopt) << "a folder is no state file";
}

TEST_F(StateFolder, SaveReplacesTheFileWholeAndLeavesNothingBeside)
{
    std::string error;
    ASSERT_TRUE(SaveState(File(), {TransmitterSettings {}}, error)) << error;
    const std::string before = ReadAll(File());
    // A reader that has the old file open keeps reading the old file whole:
    // the new one took its place by a rename, it was not written over it.
    std::ifstream reader(File(), std::ios::binary);
    ASSERT_TRUE(SaveState(File(), TwoUnits(), error)) << error;
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), before);
    EXPECT_EQ(ReadAll(File()), FormatState(TwoUnits()));
    std::vector<fs::path> entries(fs::directory_iterator(m_folder.Path()), fs::directory_iterator());
    // The folder holds just the state file, so the temporary one was renamed, not copied.
    EXPECT_EQ(entries, std::vector<fs::path> {File()});
}

TEST_F(StateFolder, FailedSaveSaysWhereAndLeavesNoTrace)
{
    std::string error;
    // The parent folder does not exist. SaveState must fail and not create it, which the empty
    // folder below confirms.
    const fs::path nowhere = m_folder.Path() / "missing" / "units.state";
    EXPECT_FALSE(SaveState(nowhere, TwoUnits(), error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));

    // The temporary file is written, but cannot take the place of a folder.
    fs::create_directory(File());
    EXPECT_FALSE(SaveState(File(), TwoUnits(), error));
    EXPECT_NE(error.find(File().string()), std::string::npos) << error;
    std::vector<fs::path> entries(fs::directory_iterator(m_folder.Path()), fs::directory_iterator());
    // The one entry left is the folder standing in the way, so the temporary file was removed
    // after the failed rename.
    EXPECT_EQ(entries, std::vector<fs::path> {File()});
}

TEST(StateFile, KeptSettingsGoOnTheUnitsInOrderAndNothingElse)
{
    std::vector<TransmitterSetup> units(2);
    // Sets values outside the settings, so that the test notices if ApplyState replaces a whole
    // setup.
    units[0].hardwareId = 100;
    units[1].sensors[3].open = true;
    std::string error;
    ASSERT_TRUE(ApplyState(units, TwoUnits(), error)) << error;
    EXPECT_EQ(units[0].settings, TwoUnits()[0]);
    EXPECT_EQ(units[1].settings, TwoUnits()[1]);
    EXPECT_EQ(units[0].hardwareId, 100);
    EXPECT_TRUE(units[1].sensors[3].open);

    std::vector<TransmitterSetup> three(3);
    // Counts must match, two kept units against three here. The refusal comes before anything is
    // copied, so even the first unit still has its defaults.
    EXPECT_FALSE(ApplyState(three, TwoUnits(), error));
    EXPECT_EQ(error, "it holds 2 units, --station lists 3");
    EXPECT_EQ(three[0].settings, TransmitterSettings {});
}

} // namespace
