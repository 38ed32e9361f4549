#include "cli/e2e/CliOnPty.h"

#include <ostream>

namespace {

// Each exit code from a real cause on the line.
struct ExitCase {
    const char* name;
    std::vector<std::string> simulator; // empty: no device
    std::vector<std::string> tool;      // after --port, which names the device (or a missing one)
    int exitCode;
    const char* message;                // a part of the one line on stderr
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

const ExitCase kExits[] = {
    {"SilentUnit", {"--no-reply"}, {"--timeout", "100", "read", "temperatures"}, 2,
     "station 1: read temperatures [01 03 00 28 00 08 C4 04]: no reply within 100 ms (2 attempts)"},
    {"SpoiltReplies", {"--bad-crc"}, {"--timeout", "100", "read", "station"}, 2, "bad CRC"},
    {"OtherStation", {"--station", "4"}, {"--timeout", "100", "--retries", "0", "read", "station"}, 2,
     "(1 attempt)"},
    {"ExceptionReply", {"--exception", "2"}, {"read", "hardware-id"}, 3,
     "read hardware-id [01 03 00 21 00 01 D4 00]: exception 02 (illegal data address)"},
    {"UnitThatKeepsNoWrite", {"--ignore-writes"}, {"write", "bvalue", "1=3435"}, 4,
     "bvalues did not verify: CH1 written 3435, holds 3950"},
    {"StationThatKeepsNoWrite", {"--ignore-writes"}, {"--timeout", "100", "write", "station", "2"}, 4,
     "station 2 did not take: no reply at station 2 at 9600 8N1, but the unit still answers at station 1"},
    {"MissingDevice", {}, {"read", "station"}, 5, "-gone: cannot open: No such file or directory"},
    {"UsageBeforeAnythingIsOpened", {}, {"write", "baud", "300"}, 1, "baud 300: must be one of"},
    {"UnknownValueName", {}, {"read", "temperature"}, 1, "temperature not in"},
};

class ExitCodes : public CliOnPty, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodes, FromARealCause)
{
    const ExitCase& c = GetParam();
    // Serial ports take a lock file named after the device: a name of this
    // test's own, so that a parallel run cannot hold it.
    const std::string missing = (Home() / (Home().filename().string() + "-gone")).string();
    const std::string path = c.simulator.empty() ? missing : StartSim(c.simulator);
    const ToolResult result = ToolOn(path, c.tool);
    EXPECT_EQ(result.exitCode, c.exitCode) << Describe(result);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(result.err.rfind("tk47m: ", 0), 0U) << result.err;
    EXPECT_EQ(result.out, "") << "nothing is shown as if it were valid";
}

INSTANTIATE_TEST_SUITE_P(Causes, ExitCodes, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return std::string(info.param.name); });

using CommandLine = CliOnPty;

TEST_F(CommandLine, MissingComNumberIsPortFailure)
{
    const ToolResult result = Tool({"--port", "COM42", "read", "station"});
    EXPECT_EQ(result.exitCode, 5) << Describe(result);
    EXPECT_NE(result.err.find("COM42: no such port"), std::string::npos) << result.err;
}

TEST_F(CommandLine, HelpForEveryCommandExitsZero)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string> {"--help"}, {"read", "--help"}, {"write", "--help"}, {"write", "offset", "--help"},
          {"profile", "apply", "--help"}, {"detect", "--help"}, {"watch", "--help"}, {"ports", "--help"}}) {
        const ToolResult result = Tool(args);
        EXPECT_EQ(result.exitCode, 0) << args.front() << '\n' << Describe(result);
        EXPECT_NE(result.out.find("Usage: tk47m"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("5  the port cannot be opened"), std::string::npos) << "exit codes in the help";
    }
    const ToolResult version = Tool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tk47m ", 0), 0U) << version.out;
}

} // namespace
