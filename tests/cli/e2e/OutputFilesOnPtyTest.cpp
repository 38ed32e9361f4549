/*
 * Runs the command-line tool against a simulated unit and checks what becomes of the files that
 * profile save and watch --csv are told to write. The table part crosses five awkward places with
 * both commands: it notes the target and its folder, runs the tool, then compares them with the
 * notes. The single tests cover a disk that fills midway, an old file replaced, a symbolic link, a
 * unit that gives no reply, and a dash for standard output. Exit code 6 stands for a failed output
 * file, 2 for a silent unit.
 */
#include "cli/e2e/CliOnPty.h"
#include "files/SpecialPlaces.h"

#include <ostream>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

const std::string kOld = "what a script saved before\n";

struct PlaceCase {
    const char* name;
    // A pointer to the method that builds the place, so the table holds no place itself: each one
    // is built when its case runs, on that test's own Places object.
    Place (Places::*make)(const std::string&);
    const char* reason; // a part of the one line on stderr
};

struct CommandCase {
    const char* name;
    std::vector<std::string> args; // the command; its output file follows
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// PlaceCase; a failure then prints the name instead of the raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// The reason for ReadOnlyFolder begins at the semicolon, so the cause that the tool prints before
// it is left unchecked.
const PlaceCase kPlaces[] = {
    {"FullDisk", &Places::FullDisk, "No space left on device; the file is left as it was"},
    {"ReadOnlyFolder", &Places::ReadOnlyFolder, "; the file is left as it was"},
    {"Device", &Places::Device, "it is a device; only a regular file is replaced"},
    {"Directory", &Places::Directory, "it is a directory; only a regular file is replaced"},
    {"Fifo", &Places::Fifo, "it is a FIFO; only a regular file is replaced"},
};

// The target path is appended as the last argument, so --csv has to come last to take it as its
// value, while profile save takes it as its file.
const CommandCase kCommands[] = {
    {"ProfileSave", {"profile", "save"}},
    {"WatchCsv", {"watch", "--interval", "0.01", "--count", "2", "--csv"}},
};

class OutputFailures : public CliOnPty, public ::testing::WithParamInterface<std::tuple<PlaceCase, CommandCase>> {};

TEST_P(OutputFailures, ExitSixWithTheOldFileAsItWas)
{
    const auto& [placeCase, command] = GetParam();
    Places places;
    const Place place = (places.*placeCase.make)(kOld);
    // Checked before anything is noted or run: a place that could not be set up here gives its
    // reason in skip, and the case is skipped, not failed.
    if (!place.skip.empty())
        GTEST_SKIP() << place.skip;
    // Both notes are taken before the tool runs. The target alone would not show a temporary file
    // left beside it, so the folder's listing is kept too.
    const std::string before = Standing(place.target);
    const std::string listing = FolderListing(place.target.parent_path());

    std::vector<std::string> args = command.args;
    args.push_back(place.target.string());
    const ToolResult result = ToolOn(StartSim({}), args);

    EXPECT_EQ(result.exitCode, 6) << Describe(result);
    EXPECT_NE(result.err.find(placeCase.reason), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(place.target.string() + ": "), std::string::npos) << "names the file: " << result.err;
    // The first line break must also be the last character, which rules out a second line. With
    // empty text both sides would equal npos, so it is the two searches above that prove there is
    // a message.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(result.out, "") << "nothing claims it was saved";
    EXPECT_EQ(Standing(place.target), before) << "byte for byte as it was";
    EXPECT_EQ(FolderListing(place.target.parent_path()), listing) << "no temporary file left behind";
}

// Five places times two commands give ten cases. The name puts the command first although the
// tuple holds the place first, as in ProfileSaveIntoFullDisk.
INSTANTIATE_TEST_SUITE_P(Table, OutputFailures, ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kCommands)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) + "Into" + std::get<0>(info.param).name;
                         });

using OutputFiles = CliOnPty;

TEST_F(OutputFiles, WatchStopsAtTheFirstRowTheDiskCannotTake)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto csv = disk.Path() / "log.csv";
    WriteBytes(csv, kOld);
    // The rest of the disk holds a few hundred rows, far fewer than asked for.
    const ToolResult result
        = ToolOn(StartSim({}), {"--json", "watch", "--interval", "0.001", "--count", "5000", "--csv", csv.string()});
    EXPECT_EQ(result.exitCode, 6) << Describe(result);
    EXPECT_NE(result.err.find("No space left on device; the file holds every row before this one"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    // The two bounds show that the run was cut short by the disk: some rows got out, but fewer
    // than the 5000 asked for.
    EXPECT_GT(result.Lines().size(), 10U) << "rows went out until the disk was full";
    EXPECT_LT(result.Lines().size(), 5000U) << "it stopped there";

    // The log replaced the old file as it started and grew a row at a time:
    // every row shown but the refused one, each whole.
    const std::string logged = ReadBytes(csv);
    // Has to be checked on the raw text, because getline below returns a cut-off last line just
    // like a whole one.
    EXPECT_EQ(logged.back(), '\n') << "it ends on a whole row";
    std::vector<std::string> rows;
    std::istringstream lines(logged);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8");
    // The log has a header that the output lacks, and the output has the refused row that the log
    // lacks. With 300 rows logged, the log has 301 lines and the output 301, the last of them
    // refused.
    EXPECT_EQ(rows.size() - 1, result.Lines().size() - 1);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_NE(rows[i].find(",read,25,25,25,25,25,25,25,25"), std::string::npos) << "a whole row: " << rows[i];
    EXPECT_EQ(FolderListing(disk.Path()), "log.csv");
}

TEST_F(OutputFiles, ProfileSaveReplacesAnOldProfileWhole)
{
    const auto file = Home() / "unit.json";
    WriteBytes(file, kOld);
    const ToolResult result = ToolOn(StartSim({"--id", "1001"}), {"profile", "save", file.string()});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_NE(ReadBytes(file).find(R"("hardware_id": 1001)"), std::string::npos) << ReadBytes(file);
}

// One rule through a symbolic link, whether what it names is there or not:
// the profile lands in that file and the link stays a link.
TEST_F(OutputFiles, ProfileSaveThroughALinkWritesTheFileItNamesLiveOrDangling)
{
    const std::string path = StartSim({"--id", "1001"});
    std::filesystem::create_directory(Home() / "profiles");
    WriteBytes(Home() / "profiles" / "old.json", kOld);
    // The first target exists and the second does not, so the same steps run once through a live
    // link and once through a dangling one.
    for (const char* target : {"profiles/old.json", "profiles/new.json"}) {
        SCOPED_TRACE(target);
        const auto link = Home() / "unit.json";
        // Removes the link itself, not the file it names, since create_symlink fails on a name
        // already taken. On the first pass there is nothing to remove, which is no error.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        const ToolResult result = ToolOn(path, {"profile", "save", link.string()});
        ASSERT_EQ(result.exitCode, 0) << Describe(result);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), std::filesystem::path(target));
        // The link's target is relative and so resolves from the link's own folder, which is
        // Home().
        EXPECT_NE(ReadBytes(Home() / target).find(R"("hardware_id": 1001)"), std::string::npos) << ReadBytes(Home() / target);
    }
    EXPECT_EQ(FolderListing(Home() / "profiles"), "new.json old.json") << "no temporary file left behind";
}

// The old file must outlive a failure that comes from the unit, before there is any profile to put
// in its place.
TEST_F(OutputFiles, AProfileSaveThatGetsNoReplyLeavesTheOldOneAsItWas)
{
    const auto file = Home() / "unit.json";
    WriteBytes(file, kOld);
    const ToolResult result = ToolOn(StartSim({"--no-reply"}), {"--timeout", "50", "profile", "save", file.string()});
    EXPECT_EQ(result.exitCode, 2) << Describe(result);
    EXPECT_EQ(ReadBytes(file), kOld);
    EXPECT_EQ(FolderListing(Home()), "unit.json") << "no temporary file left behind";
}

TEST_F(OutputFiles, DashIsTheStandardOutput)
{
    const std::string path = StartSim({"--id", "1001"});
    const ToolResult saved = ToolOn(path, {"profile", "save", "-"});
    ASSERT_EQ(saved.exitCode, 0) << Describe(saved);
    // rfind from position 0 can match only at the very start, so any message printed ahead of the
    // profile would fail this.
    EXPECT_EQ(saved.out.rfind("{\n", 0), 0U) << "the profile alone: " << saved.out;
    EXPECT_NE(saved.out.find(R"("hardware_id": 1001)"), std::string::npos) << saved.out;

    const ToolResult watched = ToolOn(path, {"watch", "--interval", "0.01", "--count", "2", "--csv", "-"});
    ASSERT_EQ(watched.exitCode, 0) << Describe(watched);
    const auto lines = watched.Lines();
    // One header and the two rows asked for by --count 2, so lines[2] is the last row.
    ASSERT_EQ(lines.size(), 3U) << "the CSV alone, in place of the rows: " << watched.out;
    EXPECT_EQ(lines[0], "time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8");
    EXPECT_NE(lines[2].find(",read,25,25,25,25,25,25,25,25"), std::string::npos) << lines[2];
}

} // namespace
