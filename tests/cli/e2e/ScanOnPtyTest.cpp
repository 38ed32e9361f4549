/*
 * Runs tk47m scan against simulated buses and checks its two outputs: JSON with one object for
 * each station found, and text that reports a station as it is found and ends with a table and a
 * total. Flags decide which stations exist and how the line misbehaves, and the exit code tells
 * the outcomes apart: 0 for a finished or interrupted scan, 1 for refused arguments, 2 for
 * silence, 5 for a lost port, 8 for a collision. Tests that stop a scan midway wait for or rely on
 * the first station's line, since later output depends on timing.
 */
#include "cli/e2e/CliOnPty.h"

#include <signal.h>

namespace {

using ScanOnPty = CliOnPty;

// One --id is enough for several units: they count up from it, so stations 1, 2 and 5 get 100, 101
// and 102. The silent stations 3, 4 and 6 leave no line.
TEST_F(ScanOnPty, FindsEveryUnitOfABusOneObjectALine)
{
    const std::string path = StartSim({"--station", "1,2,5", "--id", "100"});
    const ToolResult result = ToolOn(path, {"--json", "scan", "--stations", "1-6"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    const std::vector<std::string> expected {
        R"({"baud":9600,"hardware_id":100,"parity":"none","station":1,"stopbits":1,"verdict":"unit"})",
        R"({"baud":9600,"hardware_id":101,"parity":"none","station":2,"stopbits":1,"verdict":"unit"})",
        R"({"baud":9600,"hardware_id":102,"parity":"none","station":5,"stopbits":1,"verdict":"unit"})",
    };
    EXPECT_EQ(result.Lines(), expected);
    EXPECT_EQ(result.err, "");
}

// Station 3 is listed twice, so two units reply at once. It counts as answered in the total, 2 of
// 4, but has no ID, and the exit code is 8 although station 2 was read properly.
TEST_F(ScanOnPty, TwoUnitsAtOneStationAreACollisionNotAUnit)
{
    const std::string path = StartSim({"--station", "2,3,3", "--id", "10"});
    const ToolResult result = ToolOn(path, {"scan", "--stations", "1-4"});
    EXPECT_EQ(result.exitCode, 8) << Describe(result);
    const std::vector<std::string> expected {
        "station 2: 9600 8N1, hardware ID 10",
        "station 3: 9600 8N1, two units at station 3? (replies garbled)",
        "",
        "station  line      hardware ID  verdict",
        "2        9600 8N1  10           unit",
        "3        9600 8N1  -            two units at station 3? (replies garbled)",
        "2 of 4 station(s) answered",
    };
    // The blank line is part of the expectation, because Lines() keeps empty lines.
    EXPECT_EQ(result.Lines(), expected);
}

TEST_F(ScanOnPty, EachRateIsScannedInTurnAndAUnitReportedAtItsOwn)
{
    const std::string path = StartSim({"--station", "2", "--baud", "19200", "--id", "77"});
    // The first rate, 9600, finds silence at all three stations and must print nothing for it; the
    // unit then appears once, with the rate at which it answered.
    const ToolResult result = ToolOn(path, {"--json", "scan", "--stations", "1-3", "--bauds", "9600,19200"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    const std::vector<std::string> expected {
        R"({"baud":19200,"hardware_id":77,"parity":"none","station":2,"stopbits":1,"verdict":"unit"})",
    };
    EXPECT_EQ(result.Lines(), expected);
}

TEST_F(ScanOnPty, ALineThatGoesAwayMidRunKeepsWhatWasFound)
{
    // Station 1 takes three reads (its station, its ID twice); then the
    // simulator stops answering and quits, closing the line under the scan
    // once its reader has drained. The scan asks every station, about 32 s
    // of silent waits after station 1: it cannot end before the line has
    // gone, however late the close comes, and it ends as soon as it has.
    const std::string path = StartSim({"--station", "1,2", "--id", "40", "--exit-after", "3"});
    const ToolResult result = ToolOn(path, {"scan", "--stations", "1-247"});
    EXPECT_EQ(result.exitCode, 5) << Describe(result);
    const std::vector<std::string> lines = result.Lines();
    // front() and back() on an empty vector are undefined, so the test has to stop here if nothing
    // was printed.
    ASSERT_FALSE(lines.empty()) << Describe(result);
    EXPECT_EQ(lines.front(), "station 1: 9600 8N1, hardware ID 40");
    // Whether station 2's read still went out before the line closed is the
    // simulator's race to lose; station 1 and the failure are certain.
    EXPECT_EQ(lines.back().rfind("1 of ", 0), 0U) << lines.back();
    // The number between the two checked pieces is left open, as it depends on how far the scan
    // came before the line closed.
    EXPECT_NE(lines.back().find(" station(s) answered"), std::string::npos) << lines.back();
    EXPECT_NE(result.err.find(": scan: the port failed: "), std::string::npos) << result.err;
    // The failure belongs to the scan as a whole and must not be put down to station 1, which had
    // already answered in full.
    EXPECT_EQ(result.err.find("station 1: scan"), std::string::npos) << result.err;
}

TEST_F(ScanOnPty, AUnitPulledOutMidStationIsStillReportedWithTheIdItGave)
{
    // A new unit at station 1 is pulled out once it has answered its first
    // ID read: the second read finds nothing there.
    const std::string path
        = StartSim({"--verbose", "--station", "2", "--id", "20", "--new-units", "1", "--new-id", "70", "--unplug", "1"});
    const ToolResult result = ToolOn(path, {"--json", "scan", "--stations", "1-3"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    const std::vector<std::string> expected {
        R"({"baud":9600,"hardware_id":70,"parity":"none","station":1,"stopbits":1,"verdict":"unit"})",
        R"({"baud":9600,"hardware_id":20,"parity":"none","station":2,"stopbits":1,"verdict":"unit"})",
    };
    EXPECT_EQ(result.Lines(), expected);
    // The printed result would look the same had the unit stayed, so the simulator's log has to
    // show that it really went.
    EXPECT_TRUE(Device(0).WaitForLog("pulled out"));
}

TEST_F(ScanOnPty, NothingAnsweringIsNoReply)
{
    const std::string path = StartSim({"--no-reply"});
    const ToolResult result = ToolOn(path, {"scan", "--stations", "1-3", "--turnaround", "5"});
    EXPECT_EQ(result.exitCode, 2) << Describe(result);
    // The count is of the stations asked, 1 to 3, and exit code 2 marks silence as distinct from a
    // lost port.
    EXPECT_NE(result.err.find("scan: nothing answered at 3 station(s)"), std::string::npos) << result.err;
}

TEST_F(ScanOnPty, CtrlCEndsTheScanWithTheTableOfWhatWasFound)
{
    const std::string path = StartSim({"--station", "1", "--id", "21"});
    ToolProcess scan({"--port", path, "scan"}, Home());
    ASSERT_TRUE(scan.WaitForLines(1)); // station 1, then 246 silent stations to go
    scan.Signal(SIGINT);
    // Ten seconds is well short of what a full scan spends waiting on silent stations. A scan that
    // ignored the signal would still be running then and give -1, not pass by finishing on its
    // own.
    const ToolResult result = scan.Finish(10s);
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    const std::vector<std::string> lines = result.Lines();
    // The fixed lines are the report, a blank, the heading and the row, so lines[3] exists only
    // from four lines on.
    ASSERT_GE(lines.size(), 4U) << Describe(result);
    EXPECT_EQ(lines[0], "station 1: 9600 8N1, hardware ID 21");
    EXPECT_EQ(lines[3], "1        9600 8N1  21           unit");
    EXPECT_NE(lines.back().find(" station(s) answered"), std::string::npos) << lines.back();
}

TEST_F(ScanOnPty, ThroughAGatewayAStationNobodyAnswersIsSilence)
{
    // The gateway answers for an empty station with exception 0B.
    ASSERT_FALSE(StartSim({"--no-pty", "--listen", "tcp:0", "--station", "1,3", "--id", "30"}).empty());
    // With no pty, the address comes from the device itself. Port 0 lets the system pick a free
    // port, so it is known only once the simulator is listening.
    const std::string gateway = Device(0).SlavePath();
    ASSERT_EQ(gateway.rfind("tcp://", 0), 0U) << gateway;
    const ToolResult result = ToolOn(gateway, {"--json", "scan", "--stations", "1-4"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    const std::vector<std::string> expected {
        // The bus line is the gateway's setting, which the tool cannot know.
        R"({"baud":null,"hardware_id":30,"parity":null,"station":1,"stopbits":null,"verdict":"unit"})",
        R"({"baud":null,"hardware_id":31,"parity":null,"station":3,"stopbits":null,"verdict":"unit"})",
    };
    EXPECT_EQ(result.Lines(), expected);
    // A gateway's serial rate is not the tool's to change, so asking for rates is a usage error
    // with exit code 1.
    const ToolResult bauds = ToolOn(gateway, {"scan", "--bauds", "9600"});
    EXPECT_EQ(bauds.exitCode, 1) << Describe(bauds);
    EXPECT_NE(bauds.err.find("scan --bauds: through a gateway"), std::string::npos) << bauds.err;
}

struct UsageCase {
    const char* name;
    // What follows the word scan; the test puts that word in front.
    std::vector<std::string> args;
    // A piece of the expected message, searched for in stderr; the rest of the wording is left
    // free.
    const char* says;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanUsage : public CliOnPty, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ScanUsage, IsRefusedBeforeAnythingIsSent)
{
    // The last check reads the simulator's log, so it has to run with --verbose to have received
    // frames to look for.
    const std::string path = StartSim({"--verbose"});
    std::vector<std::string> args {"scan"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ToolResult result = ToolOn(path, args);
    EXPECT_EQ(result.exitCode, 1) << Describe(result);
    EXPECT_NE(result.err.find(GetParam().says), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    // Proving that nothing came means waiting the 200 ms out, so each case costs at least that
    // much. A longer bound would slow every passing run.
    EXPECT_FALSE(Device(0).WaitForLog("rx ", 200ms));
}

// The stations are tried just outside both ends of 1 to 247, and one bad entry spoils a whole list
// of rates. No name function is given, so gtest numbers the cases and the name shows through
// PrintTo.
INSTANTIATE_TEST_SUITE_P(Scan, ScanUsage, ::testing::Values(
    UsageCase {"StationZero", {"--stations", "0-5"}, "scan --stations 0-5: expected"},
    UsageCase {"StationPastTheLast", {"--stations", "248"}, "scan --stations 248: expected"},
    UsageCase {"RateNotANumber", {"--bauds", "9600,fast"}, "scan --bauds 9600,fast: expected"},
    UsageCase {"TurnaroundNegative", {"--turnaround", "-1"}, "--turnaround"}));

// Help needs no device, so this is a plain TEST without the fixture, and the temporary directory
// serves as config home.
TEST(ScanHelp, SaysWhatItAsksAndItsExitCodes)
{
    const ToolResult result = RunTool({"scan", "--help"}, std::filesystem::temp_directory_path());
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    for (const char* text : {"--stations", "--bauds", "--turnaround", "two units at station 3?", "8  two units seem"})
        EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
}

} // namespace
