/*
 * Runs the commission command against simulated new units and compares up to three accounts of one
 * run: the tool's output and exit code, the simulator's log, and the CSV log on disk. StartSim
 * gives the pty path, ToolOn runs the tool on it to the end, and Device(0) is the simulator just
 * started. Tests that read the simulator's log start it with -v. Several tests then read a unit
 * back with a second run of the tool, so that what is said about its station rests on the unit
 * itself.
 */
#include "cli/e2e/CliOnPty.h"
#include "files/SpecialPlaces.h"

#include <signal.h>

#include <fstream>
#include <ostream>

namespace {

using CommissionOnPty = CliOnPty;

// The newlines are dropped and a final newline adds no empty line: a header and four rows give 5
// entries. A file that cannot be opened gives an empty vector, so callers assert the size before
// they index.
std::vector<std::string> FileLines(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(CommissionOnPty, ThreeUnitsGetStationsInTurnAndAreAddedToTheLog)
{
    const std::string path = StartSim({"--new-units", "3", "--new-id", "5001", "--plug-delay", "100", "-v"});
    const auto log = Home() / "units.csv";
    {
        // The inner block closes the stream, and so flushes the old row to disk, before the tool
        // opens the file as another process.
        std::ofstream old(log);
        old << "hardware_id,station,baud,time\n4711,5,,2026-01-01T08:00:00.000Z\n";
    }
    const ToolResult result
        = ToolOn(path, {"--timeout", "100", "commission", "--from", "1", "--first", "10", "--count", "3", "--log", log.string()});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.Lines(), (std::vector<std::string> {
                                  "unit 1: ID 5001 → station 10; connect the next unit",
                                  "unit 2: ID 5002 → station 11; connect the next unit",
                                  "unit 3: ID 5003 → station 12; done",
                                  "3 units addressed",
                              }));
    // The simulator's own account of where each unit went.
    for (const char* moved : {"new unit 1 (ID 5001) moved to station 10", "new unit 2 (ID 5002) moved to station 11",
                              "new unit 3 (ID 5003) moved to station 12"})
        EXPECT_TRUE(Device(0).WaitForLog(moved)) << moved;

    const auto lines = FileLines(log);
    // The header, the old row and three new ones. This one is fatal because the lines up to index
    // 4 are read below.
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], "4711,5,,2026-01-01T08:00:00.000Z") << "the old rows stay";
    // The baud column is empty because no --baud follows commission here. The time differs on each
    // run, so only the start of a row is compared: rfind(text, 0) can match at position 0 alone.
    const char* rows[] = {"5001,10,,", "5002,11,,", "5003,12,,"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i + 2].rfind(rows[i], 0), 0U) << lines[i + 2];
    // yyyy-MM-ddTHH:mm:ss.zzz and the offset from UTC
    const std::string time = lines[4].substr(std::string("5003,12,,").size());
    // In 2026-01-01T08:00:00.000 the T is character 10 and the dot character 19, counted from 0.
    EXPECT_EQ(time.substr(10, 1) + time.substr(19, 1), "T.") << time;
}

// Two new units commissioned from station 10 with station 11 occupied: it is
// passed over, said so on stderr, and the units get 10 and 12.
void ExpectElevenPassedOver(const ToolResult& result, const std::string& said)
{
    // A fatal assertion leaves this helper only; the calling test still goes on to its own checks.
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    const auto lines = result.Lines();
    ASSERT_EQ(lines.size(), 2U) << result.out;
    // The expected text stops at the opening quote of the time, which is the part that varies.
    EXPECT_EQ(lines[0].rfind(R"({"hardware_id":5001,"station":10,"time":")", 0), 0U) << lines[0];
    EXPECT_EQ(lines[1].rfind(R"({"hardware_id":5002,"station":12,"time":")", 0), 0U) << lines[1];
    // The notice belongs on stderr, so that stdout holds one JSON object a unit and nothing else.
    EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
}

TEST_F(CommissionOnPty, AStationAnotherUnitAnswersAtIsPassedOver)
{
    const std::string path = StartSim({"--station", "11", "--id", "4711", "--new-units", "2", "--plug-delay", "100", "-v"});
    const ToolResult result = ToolOn(path, {"--timeout", "100", "--json", "commission", "--first", "10", "--count", "2"});
    ExpectElevenPassedOver(result, "tk47m: station 11 is taken: a unit of ID 4711 at 9600 8N1 answers there; not written");
    // A second unit moved to station 11 would answer together with the old one, so a plain ID 4711
    // here shows that none was.
    const ToolResult old = ToolOn(path, {"--station", "11", "--json", "read", "hardware-id"});
    EXPECT_EQ(old.out, "{\"hardware_id\":4711}\n") << "the unit already there keeps its station";
}

// Two units already sharing a station garble every answer there: that is
// something answering, so the station is not free, and nothing is written to
// it (a write would reach both).
TEST_F(CommissionOnPty, AStationWhereTwoUnitsCollideIsPassedOver)
{
    const std::string path = StartSim({"--station", "11,11", "--new-units", "2", "--plug-delay", "100", "-v"});
    const ToolResult result = ToolOn(path, {"--timeout", "100", "--json", "commission", "--first", "10", "--count", "2"});
    ExpectElevenPassedOver(result, "tk47m: station 11 is taken: ");
    // Unit 2's move is the last of the run. Waiting for it first gives the search below a log that
    // reaches that far; without the wait, a missing line might only be one not read yet.
    ASSERT_TRUE(Device(0).WaitForLog("new unit 2 (ID 5002) moved to station 12"));
    EXPECT_EQ(Device(0).LogSoFar().find("moved to station 11"), std::string::npos) << Device(0).LogSoFar();
}

TEST_F(CommissionOnPty, AUnitUnpluggedMidRunIsReportedAndTheNextGetsItsStation)
{
    // The first is pulled out right after its ID was read; the next comes
    // well after the tool has noticed (a generous plug delay).
    const std::string path = StartSim({"--new-units", "2", "--unplug", "1", "--plug-delay", "3000", "-v"});
    // With one attempt of 100 ms the tool gives up on the pulled unit long before the next is
    // plugged in, 3000 ms later. A count of 1 means one unit addressed, so the lost one does not
    // use it up.
    const ToolResult result = ToolOn(path, {"--timeout", "100", "--retries", "0", "commission", "--first", "10", "--count", "1"});
    EXPECT_EQ(result.exitCode, 2) << "one unit stopped answering\n" << Describe(result);
    // Units are numbered as they are addressed: the simulator's second unit, ID 5002, is the
    // tool's unit 1 and takes the station the first never got.
    EXPECT_EQ(result.Lines(), (std::vector<std::string> {"unit 1: ID 5002 → station 10; done", "1 unit addressed"}));
    EXPECT_NE(result.err.find("read hardware-id again"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was written, station 10 stays free"), std::string::npos) << result.err;
    EXPECT_TRUE(Device(0).WaitForLog("new unit 1 (ID 5001) pulled out"));
}

TEST_F(CommissionOnPty, CtrlCWhileWaitingEndsCleanly)
{
    const std::string path = StartSim({"--new-units", "1"});
    // ToolOn hands back a finished result, but the signal has to reach a running tool, so the
    // process is held here and --port is given by hand. Without --count the run has no end of its
    // own.
    ToolProcess run({"--port", path, "--timeout", "100", "commission", "--first", "10"}, Home());
    ASSERT_TRUE(run.WaitForLines(1)) << "the one unit is done";
    // The prompt says that the next unit is being waited for: only then is
    // the signal the one this test is about.
    ASSERT_TRUE(run.WaitForError("tk47m: waiting for a unit at station 1, 9600 8N1 (connect one; Ctrl+C ends)"));
    run.Signal(SIGINT);
    const ToolResult result = run.Finish();
    // Ctrl+C is the normal end of a run without a count: it exits with 0 and still prints the
    // summary.
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.Lines(), (std::vector<std::string> {"unit 1: ID 5001 → station 10; connect the next unit", "1 unit addressed"}));
}

TEST_F(CommissionOnPty, TheRateIsSetAfterTheStationAndTheUnitAnswersThere)
{
    const std::string path = StartSim({"--new-units", "1"});
    const auto log = Home() / "units.csv";
    // The two --baud options differ by place: before the command it is the rate the line is opened
    // at, after it the rate the unit is to be given.
    const ToolResult result = ToolOn(path, {"--baud", "9600", "--timeout", "100", "commission", "--first", "20", "--count",
                                            "1", "--baud", "19200", "--log", log.string()});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.Lines().front(), "unit 1: ID 5001 → station 20, 19200 bit/s; done");
    const ToolResult there = ToolOn(path, {"--baud", "19200", "--station", "20", "--json", "read", "hardware-id", "baud"});
    // The keys come out in alphabetical order, not in the order they were asked for.
    EXPECT_EQ(there.out, "{\"baud\":19200,\"hardware_id\":5001}\n") << Describe(there);
    const auto lines = FileLines(log);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], "hardware_id,station,baud,time") << "a new log starts with its header";
    EXPECT_EQ(lines[1].rfind("5001,20,19200,", 0), 0U) << lines[1];
}

// Each place a log cannot be written when the run starts, a full disk too.
struct RefusedLog {
    const char* name;
    // A pointer to a member function, so that the table only names the place; it is made when the
    // test calls it on its own Places, with the text the file is to hold.
    Place (Places::*make)(const std::string&);
    const char* reason; // part of the one line on stderr
};

// GoogleTest finds this by argument lookup and prints the name in failure messages; without it the
// struct would be shown as raw bytes.
void PrintTo(const RefusedLog& c, std::ostream* os)
{
    *os << c.name;
}

// CliOnPty derives from Test and not from TestWithParam, so the parameter has to come in through a
// second base.
class RefusedLogs : public CommissionOnPty, public ::testing::WithParamInterface<RefusedLog> {};

TEST_P(RefusedLogs, StopTheRunBeforeAnyUnitIsTouched)
{
    Places places;
    const Place place = (places.*GetParam().make)("hardware_id,station,baud,time\n4711,5,,2026-01-01T08:00:00.000Z\n");
    if (!place.skip.empty())
        GTEST_SKIP() << place.skip;
    // Taken before the tool runs and compared afterwards, for a target that may also be a
    // directory or a FIFO.
    const std::string before = Standing(place.target);
    const std::string path = StartSim({"--new-units", "1"});
    const ToolResult result = ToolOn(path, {"commission", "--first", "10", "--log", place.target.string()});
    EXPECT_EQ(result.exitCode, 6) << Describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("tk47m: commission --log " + place.target.string(), 0), 0U) << result.err;
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
    EXPECT_EQ(Standing(place.target), before);
    // The log is checked before the first write to a unit. Had the unit been moved to station 10,
    // nothing would answer at station 1.
    const ToolResult still = ToolOn(path, {"--station", "1", "--json", "read", "hardware-id"});
    EXPECT_EQ(still.out, "{\"hardware_id\":5001}\n") << "the unit is still at the factory station";
}

INSTANTIATE_TEST_SUITE_P(Places, RefusedLogs,
    ::testing::Values(RefusedLog {"MissingFolder", &Places::MissingFolder, "no file was made"},
                      RefusedLog {"FullDisk", &Places::FullDisk, "No space left on device; the file is left as it was"},
                      RefusedLog {"ReadOnlyFolder", &Places::ReadOnlyFolder, "the file is left as it was"},
                      RefusedLog {"Directory", &Places::Directory, "it is a directory"},
                      RefusedLog {"Fifo", &Places::Fifo, "it is a FIFO"}),
    [](const auto& info) { return std::string(info.param.name); });

// Room for the log's first row and no more: the second unit is addressed,
// then its row cannot be written, and the run stops there, naming it.
TEST_F(CommissionOnPty, ADiskThatFillsMidRunStopsAfterTheUnitItCouldNotLog)
{
    const SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // If the filling failed, later rows could fit as well and the run would not stop where this
    // test expects.
    ASSERT_TRUE(disk.Fill(1));
    const auto log = disk.Path() / "units.csv";
    const std::string path = StartSim({"--new-units", "3", "--plug-delay", "100", "-v"});
    const ToolResult result
        = ToolOn(path, {"--timeout", "100", "commission", "--first", "10", "--count", "3", "--log", log.string()});
    EXPECT_EQ(result.exitCode, 6) << Describe(result);
    // The station is written before the row, so unit 2 is reported and counted although the log
    // has no row for it: two units addressed, one row.
    EXPECT_EQ(result.Lines(), (std::vector<std::string> {"unit 1: ID 5001 → station 10; connect the next unit",
                                                         "unit 2: ID 5002 → station 11; connect the next unit",
                                                         "2 units addressed"}));
    EXPECT_NE(result.err.find("No space left on device; the file is left as it was (unit 2, ID 5002, was addressed "
                              "to station 11)"),
              std::string::npos)
        << result.err;
    const auto lines = FileLines(log);
    // The failed append leaves no part of a second row behind.
    ASSERT_EQ(lines.size(), 2U) << "the header and the first unit's row";
    EXPECT_EQ(lines[1].rfind("5001,10,,", 0), 0U) << lines[1];
    EXPECT_TRUE(Device(0).WaitForLog("new unit 2 (ID 5002) moved to station 11"));
    EXPECT_EQ(Device(0).LogSoFar().find("ID 5003) moved"), std::string::npos) << "the third is not touched";
}

} // namespace
