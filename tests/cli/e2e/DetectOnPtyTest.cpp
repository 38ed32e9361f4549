/*
 * Runs detect over pseudo-terminals and checks what it prints for each unit and how it exits when
 * there is none. Tool is used instead of ToolOn, because detect takes its ports from --ports and
 * not from --port. Exit code 2 means that a port opened but nobody answered, 5 that no port
 * opened.
 */
#include "cli/e2e/CliOnPty.h"

#include <algorithm>

namespace {

using DetectOnPty = CliOnPty;

TEST_F(DetectOnPty, FindsTwoUnitsOnTwoPortsAtDifferentRates)
{
    const std::string first = StartSim({"--port", "2", "--station", "5", "--id", "205"});
    const std::string second = StartSim({"--port", "4", "--baud", "19200", "--station", "9", "--id", "409"});

    // The range also takes in numbers for which no simulator was started; the two units are still
    // found and the run exits with 0.
    const ToolResult result = Tool({"--json", "detect", "--ports", "1-6"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    std::vector<std::string> lines = result.Lines();
    std::vector<std::string> expected {
        R"({"baud":9600,"hardware_id":205,"parity":"none","path":")" + first + R"(","port":"COM2","station":5,"stopbits":1})",
        R"({"baud":19200,"hardware_id":409,"parity":"none","path":")" + second + R"(","port":"COM4","station":9,"stopbits":1})",
    };
    // The ports are probed at once: either unit may be reported first.
    std::sort(lines.begin(), lines.end());
    // Both lists are sorted alike, since the pty paths are known only at run time.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(DetectOnPty, LineForPeopleNamesPortModeStationAndId)
{
    // Only the rate is set; station 1 and ID 4711 in the expected line are the simulator's
    // defaults.
    const std::string path = StartSim({"--baud", "57600"});
    const ToolResult result = Tool({"detect", "--ports", path});
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, path + ": 57600 8N1, station 1, hardware ID 4711\n");
}

TEST_F(DetectOnPty, NothingFoundIsNoReply)
{
    const std::string path = StartSim({"--no-reply"});
    const ToolResult result = Tool({"detect", "--ports", path, "--turnaround", "5"});
    EXPECT_EQ(result.exitCode, 2) << Describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no transmitter answered"), std::string::npos) << result.err;
}

TEST_F(DetectOnPty, NoPortThatOpensIsPortFailure)
{
    const std::string missing = (Home() / (Home().filename().string() + "-gone")).string();
    const ToolResult result = Tool({"detect", "--ports", missing});
    EXPECT_EQ(result.exitCode, 5) << Describe(result);
    EXPECT_NE(result.err.find(missing + ": cannot open"), std::string::npos) << result.err;
}

} // namespace
