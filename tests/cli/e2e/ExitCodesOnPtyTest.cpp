/*
 * Checks the exit codes and stderr texts that a calling script relies on, mostly from tables with
 * one row a case. Each table has a parameterised fixture whose test puts run-time paths in place
 * of the row's placeholders, starts a simulator where the row needs one, runs the tool once and
 * compares. ExitCodes covers faults on the line, HelpPointers whether an error sends the user to
 * --help, and CommandExits the codes that depend on the command. The tests at the end need no
 * device.
 */
#include "cli/e2e/CliOnPty.h"
#include "files/SpecialPlaces.h"

#include <algorithm>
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

// The bracketed bytes are the request as sent: 01 03 00 28 00 08 is station 1, function 3, eight
// registers from 40, and C4 04 is its CRC. Without --retries the tool makes 2 attempts; --retries
// 0 leaves one. The codes here are 2 for no valid reply, 3 for a Modbus exception, 4 for a write
// that did not hold, 5 for a port that does not open and 1 for a wrong command line.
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
     "station 2 did not take: the unit still answers at station 1 at 9600 8N1 and reads back station 1 there "
     "(nothing answered at station 2 at 9600 8N1)"},
    {"MissingDevice", {}, {"read", "station"}, 5, "-gone: no such port: neither the port map nor the system has a device of that name"},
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
    // The rows with exit code 1 get the missing path too. If the tool opened the port before it
    // checked its arguments, they would end in 5 instead.
    const std::string path = c.simulator.empty() ? missing : StartSim(c.simulator);
    const ToolResult result = ToolOn(path, c.tool);
    EXPECT_EQ(result.exitCode, c.exitCode) << Describe(result);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The first newline must also be the last character. Empty output would pass here, because
    // npos equals size_t 0 - 1, but it fails the checks before and after this one.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    // The prefix must open the line, which shows that the message is the tool's own.
    EXPECT_EQ(result.err.rfind("tk47m: ", 0), 0U) << result.err;
    EXPECT_EQ(result.out, "") << "nothing is shown as if it were valid";
}

INSTANTIATE_TEST_SUITE_P(Causes, ExitCodes, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return std::string(info.param.name); });

// "(tk47m --help lists the commands)" ends a command line of the wrong
// shape; a file or a port that cannot be used is said as it is.
struct HelpPointerCase {
    const char* name;
    std::vector<std::string> tool; // "HOME/" is the test's home folder
    int exitCode;
    // The exit code does not settle this: rows with code 1 occur with the pointer and without it.
    bool pointsToHelp;
};

void PrintTo(const HelpPointerCase& c, std::ostream* os)
{
    *os << c.name;
}

// The same missing file gives 1 from profile apply and 7 from profile diff, because diff keeps 1
// for profiles that differ. A gateway address out of range given to diff is 7 for the same reason.
// A rate given together with a gateway address is a wrong combination of options and points to
// help; a malformed address does not.
const HelpPointerCase kHelpPointers[] = {
    {"NoCommand", {}, 1, true},
    {"UnknownCommand", {"fetch"}, 1, true},
    {"OptionOutOfRange", {"--station", "300", "read", "station"}, 1, true},
    {"WriteToEveryUnitUnasked", {"--station", "0", "write", "offset", "1=0"}, 1, true},
    {"RateThroughAGateway", {"--port", "tcp://127.0.0.1", "--baud", "19200", "read", "station"}, 1, true},
    {"MissingProfile", {"profile", "apply", "HOME/none.json"}, 1, false},
    {"MissingProfileToCompare", {"profile", "diff", "HOME/none.json"}, 7, false},
    {"NotAProfile", {"profile", "apply", "HOME/not-json"}, 1, false},
    {"GatewayAddressWithoutPort", {"--port", "rtu+tcp://127.0.0.1", "read", "station"}, 1, false},
    {"GatewayAddressOutOfRange", {"--port", "tcp://127.0.0.1:99999", "profile", "diff", "HOME/none.json"}, 7, false},
    {"MissingPort", {"--port", "HOME/gone", "read", "station"}, 5, false},
};

class HelpPointers : public CliOnPty, public ::testing::WithParamInterface<HelpPointerCase> {};

TEST_P(HelpPointers, EndUsageErrorsOnly)
{
    // The only file these rows can find: it exists but is not JSON. HOME/none.json and HOME/gone
    // are never made.
    WriteBytes(Home() / "not-json", "station = 7\n");
    std::vector<std::string> args = GetParam().tool;
    for (std::string& arg : args) {
        // Only a leading HOME/ is replaced, and substr(5) drops exactly those five characters:
        // HOME/none.json becomes none.json in the test's folder.
        if (arg.rfind("HOME/", 0) == 0)
            arg = (Home() / arg.substr(5)).string();
    }
    // Rows that need a port carry their own --port, so none is put in front.
    const ToolResult result = Tool(args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << Describe(result);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    const std::string pointer = " (tk47m --help lists the commands)\n";
    // The size is compared first because the subtraction on the next line would wrap round for a
    // message shorter than the pointer.
    const bool points = result.err.size() > pointer.size()
        && result.err.compare(result.err.size() - pointer.size(), pointer.size(), pointer) == 0;
    // Compared both ways: a pointer that is missing fails, and so does one that should not be
    // there.
    EXPECT_EQ(points, GetParam().pointsToHelp) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Errors, HelpPointers, ::testing::ValuesIn(kHelpPointers),
                         [](const auto& info) { return std::string(info.param.name); });

// The simulator's unit as a profile: what diff finds the same.
constexpr const char* kSimulatorsProfile = R"({"format": "tk47m-profile", "version": 1, "hardware_id": 4711,
 "station": 1, "baud": 9600, "parity": "none", "stopbits": 1,
 "offsets": [0, 0, 0, 0, 0, 0, 0, 0], "bvalues": [3950, 3950, 3950, 3950, 3950, 3950, 3950, 3950]})";
// Differs from the simulator's unit in one place, CH1's B value: 3435 against 3950.
constexpr const char* kOneBValueOther = R"({"format": "tk47m-profile", "version": 1, "hardware_id": 4711,
 "station": 1, "baud": 9600, "parity": "none", "stopbits": 1,
 "offsets": [0, 0, 0, 0, 0, 0, 0, 0], "bvalues": [3435, 3950, 3950, 3950, 3950, 3950, 3950, 3950]})";
// The key is bvalue where a profile has bvalues. It has to be refused by name; if it were passed
// over, the eight values would be lost without a word.
constexpr const char* kTypo = R"({"format": "tk47m-profile", "version": 1, "hardware_id": 4711,
 "station": 1, "baud": 9600, "parity": "none", "stopbits": 1,
 "offsets": [0, 0, 0, 0, 0, 0, 0, 0], "bvalue": [3435, 3950, 3950, 3950, 3950, 3950, 3950, 3950]})";
// The station is 1 at first and 2 later on. A reader that keeps one value a key would see nothing
// wrong, so the repetition itself has to be noticed.
constexpr const char* kTwice = R"({"format": "tk47m-profile", "version": 1, "hardware_id": 4711,
 "station": 1, "baud": 9600, "parity": "none", "stopbits": 1, "station": 2,
 "offsets": [0, 0, 0, 0, 0, 0, 0, 0], "bvalues": [3950, 3950, 3950, 3950, 3950, 3950, 3950, 3950]})";

// Each command's own codes, as a script branches on them: profile diff as
// diff(1), watch as ping(1).
struct CommandExit {
    const char* name;
    std::vector<std::string> simulator; // its flags; not started when the tool's arguments name a --port
    // A null pointer leaves the file absent, which is what DiffMissingFile needs; commands that
    // take no profile use it as well.
    const char* profile;                // written to FILE first; nullptr: no file
    std::vector<std::string> tool;      // "FILE" is the profile's path
    int exitCode;
    const char* message;                // a part of stderr; "" for none
};

void PrintTo(const CommandExit& c, std::ostream* os)
{
    *os << c.name;
}

// The same faulty profile ends in 7 from diff and in 1 from apply, since 1 from diff means that
// the profiles differ. Faults on the line keep their usual codes under diff: 2, 3 and 5. watch
// exits with 0 when its rows were read and with 2 when the unit falls silent, from the start or
// part way.
const CommandExit kCommandExits[] = {
    {"DiffSame", {"--drift"}, kSimulatorsProfile, {"profile", "diff", "FILE"}, 0, ""},
    {"DiffDiffers", {}, kOneBValueOther, {"profile", "diff", "FILE"}, 1, ""},
    {"DiffNoReply", {"--no-reply"}, kSimulatorsProfile, {"--timeout", "50", "profile", "diff", "FILE"}, 2, "no reply"},
    {"DiffException", {"--exception", "2"}, kSimulatorsProfile, {"profile", "diff", "FILE"}, 3, "exception 02"},
    {"DiffMissingPort", {}, kSimulatorsProfile, {"--port", "/nonexistent/tty", "profile", "diff", "FILE"}, 5,
     "no such port"},
    {"DiffUnknownKey", {}, kTypo, {"profile", "diff", "FILE"}, 7, "profile: bvalue is not a key of a profile"},
    {"DiffMissingFile", {}, nullptr, {"profile", "diff", "FILE"}, 7, "cannot read: No such file or directory"},
    {"DiffUnknownOption", {}, kSimulatorsProfile, {"profile", "diff", "FILE", "--bogus"}, 7, "--bogus"},
    {"ApplyUnknownKey", {}, kTypo, {"profile", "apply", "FILE"}, 1, "profile: bvalue is not a key of a profile"},
    {"ApplyKeyTwice", {}, kTwice, {"profile", "apply", "FILE"}, 1, "profile: station is given twice"},
    {"WatchEveryRowRead", {}, nullptr, {"watch", "--interval", "0.01", "--count", "3"}, 0, ""},
    {"WatchUnitVanishes", {"--exit-after", "2"}, nullptr,
     {"--timeout", "100", "--retries", "0", "watch", "--interval", "0.02", "--count", "4"}, 2, ""},
    {"WatchNothingAnswers", {"--no-reply"}, nullptr,
     {"--timeout", "20", "--retries", "0", "watch", "--interval", "0.01", "--count", "2"}, 2, "no reply"},
    {"BValueNegative", {}, nullptr, {"write", "bvalue", "1=-5"}, 1, "a whole number from 1 to 65535"},
    {"BValueFraction", {}, nullptr, {"write", "bvalue", "1=3435.7"}, 1, "a whole number from 1 to 65535"},
    {"BaudZero", {}, nullptr, {"--baud", "0", "read", "station"}, 1, "--baud: Value 0 not in range 1 to 4000000"},
    {"CountNegative", {}, nullptr, {"watch", "--count", "-1"}, 1, "--count: Value -1 not in range 0 to 2147483647"},
    {"EmptyPortName", {}, nullptr, {"--port", "", "read", "station"}, 1, "--port: empty port name"},
    {"ComZeroAsAnyMissingPort", {}, nullptr, {"--port", "COM0", "read", "station"}, 5,
     "COM0: no such port: neither the port map nor the system has a device of that name"},
};

class CommandExits : public CliOnPty, public ::testing::WithParamInterface<CommandExit> {};

TEST_P(CommandExits, AsTheCommandDocumentsThem)
{
    const CommandExit& c = GetParam();
    const std::string file = (Home() / "unit.json").string();
    if (c.profile != nullptr)
        WriteBytes(file, c.profile);
    std::vector<std::string> args;
    // Only an argument that is exactly FILE is replaced.
    for (const std::string& arg : c.tool)
        args.push_back(arg == "FILE" ? file : arg);
    const bool portGiven = std::find(args.begin(), args.end(), "--port") != args.end();
    // Only the chosen branch is evaluated, so no simulator starts for a row that names its own
    // --port. The other rows start one, even those whose arguments are refused.
    const ToolResult result = portGiven ? Tool(args) : ToolOn(StartSim(c.simulator), args);
    EXPECT_EQ(result.exitCode, c.exitCode) << Describe(result);
    // A row whose message is "" checks the exit code alone, because find reports an empty text as
    // present in any output.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Table, CommandExits, ::testing::ValuesIn(kCommandExits),
                         [](const auto& info) { return std::string(info.param.name); });

using CommandLine = CliOnPty;

TEST_F(CommandLine, MissingComNumberIsPortFailure)
{
    // No simulator is started, so nothing stands behind the number COM42 in this test's home.
    const ToolResult result = Tool({"--port", "COM42", "read", "station"});
    EXPECT_EQ(result.exitCode, 5) << Describe(result);
    EXPECT_NE(result.err.find("COM42: no such port"), std::string::npos) << result.err;
}

TEST_F(CommandLine, HelpForEveryCommandExitsZero)
{
    // The first list is written with its type because the element type is deduced from it; a bare
    // {"read", "--help"} has no type to deduce from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string> {"--help"}, {"read", "--help"}, {"write", "--help"}, {"write", "offset", "--help"},
          {"profile", "apply", "--help"}, {"detect", "--help"}, {"watch", "--help"}, {"ports", "--help"}}) {
        // No port is given and no device runs: help has to work without either.
        const ToolResult result = Tool(args);
        EXPECT_EQ(result.exitCode, 0) << args.front() << '\n' << Describe(result);
        EXPECT_NE(result.out.find("Usage: tk47m"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("5  the port cannot be opened"), std::string::npos) << "exit codes in the help";
    }
    const ToolResult version = Tool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the program's name is fixed, so that a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("tk47m ", 0), 0U) << version.out;
}

} // namespace
