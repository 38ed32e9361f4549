#include "cli/e2e/CliOnPty.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

// Reads through junk on the simulator's line: the answer is found past junk
// before it and taken at its length, and junk after it is no answer to the
// next request.
struct JunkCase {
    const char* name;
    std::vector<std::string> simFlags;
};

void PrintTo(const JunkCase& c, std::ostream* os)
{
    *os << c.name;
}

const JunkCase kJunk[] = {
    {"OneByteBefore", {"--garbage", "1"}},
    {"FiveBytesBefore", {"--garbage", "5"}},
    {"OneStrayByteAfter", {"--trailing", "1"}},
    {"FiveBytesAfter", {"--trailing", "5"}},
    {"BeforeAndAfterOnAnEchoingLine", {"--echo", "--garbage", "1", "--trailing", "1"}},
};

class ReadThroughJunk : public CliOnPty, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(ReadThroughJunk, EveryBlockGetsItsOwnAnswer)
{
    const std::string path = StartSim(GetParam().simFlags);
    const ToolResult result = ToolOn(path, {"--json", "read", "station", "temperatures", "hardware-id"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, "{\"hardware_id\":4711,\"station\":1,\"temperatures\":[25,25,25,25,25,25,25,25]}\n");
}

INSTANTIATE_TEST_SUITE_P(Sim, ReadThroughJunk, ::testing::ValuesIn(kJunk),
                         [](const auto& info) { return std::string(info.param.name); });

std::size_t Count(const std::string& log, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++count;
    return count;
}

const std::string kWriteCh1 = "rx 01 06 01 F4 00 32";

using LostWriteAnswers = CliOnPty;

TEST_F(LostWriteAnswers, JunkBeforeAWriteSinglesAnswerIsSettledByReadingBack)
{
    // Junk before every reply: the line's echo is never learnt, so the
    // write's answer, a copy of it, could as well be its echo.
    const std::string path = StartSim({"--garbage", "1", "--verbose"});
    const ToolResult result = ToolOn(path, {"write", "offset", "1=0.5"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, "offsets CH1: 0 -> 0.5 °C, verified by read-back\n");
    ASSERT_TRUE(Device(0).WaitForLog("rx 01 03 01 F4 00 01"));
    EXPECT_EQ(Count(Device(0).LogSoFar(), kWriteCh1), 1U) << Device(0).LogSoFar();
}

TEST_F(LostWriteAnswers, UnitAnsweringLaterThanTheTimeOutIsNotWrittenAndItsLateAnswersAnswerNothingAfter)
{
    // Every answer 600 ms late against a time-out of 500 ms: the offsets read
    // before the write gets no answer of its own (its retry's answer would be
    // the first attempt's), so nothing is written.
    const std::string path = StartSim({"--delay", "600", "--verbose"});
    const ToolResult write = ToolOn(path, {"--timeout", "500", "write", "offset", "1=0.5"});
    EXPECT_EQ(write.exitCode, 2) << Describe(write);
    EXPECT_NE(write.err.find("read offsets [01 03 01 F4 00 08 04 02]: no reply within 500 ms"), std::string::npos)
        << Describe(write);

    // The answers still on their way are no answers to the next process: the
    // first one's offsets read was settled by its late answer, which came
    // during the read of three temperatures sent to get the line in step;
    // that read's answer, still owed, is dropped when it comes, and the
    // offsets, never written, are read as they are.
    const ToolResult after = ToolOn(path, {"--timeout", "5000", "--json", "read", "offsets"});
    ASSERT_EQ(after.exitCode, 0) << Describe(after);
    EXPECT_EQ(after.out, "{\"offsets\":[0,0,0,0,0,0,0,0]}\n");
    ASSERT_TRUE(Device(0).WaitForLog("tx 01 03 06 00 FA 00 FA 00 FA"));
    const std::string log = Device(0).LogSoFar();
    EXPECT_EQ(Count(log, kWriteCh1), 0U) << log;
}

using StaleBytes = CliOnPty;

TEST_F(StaleBytes, AnswerLeftOnTheLineIsDiscardedWhenThePortOpens)
{
    const std::string path = StartSim({"--delay", "300", "--verbose"});
    // Gives up before the answer comes; the answer then waits in the pty.
    EXPECT_EQ(ToolOn(path, {"--timeout", "50", "--retries", "0", "read", "station"}).exitCode, 2);
    ASSERT_TRUE(Device(0).WaitForLog("tx 01 03 02 00 01 79 84"));

    // The station's answer fits a read of the baud code byte for byte.
    const ToolResult baud = ToolOn(path, {"--timeout", "2000", "--json", "read", "baud"});
    ASSERT_EQ(baud.exitCode, 0) << Describe(baud);
    EXPECT_EQ(baud.out, "{\"baud\":9600}\n");
}

// A unit that answers every request this late, against tk47m's own time-out
// of 500 ms from the request's last bit: each block is its own, or the run
// fails with no value printed; never one block's words as another's.
struct LateCase {
    int delayMs;
    int exitCode;
    const char* out;
};

void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.delayMs << " ms";
}

class SlowUnitOnPty : public CliOnPty, public ::testing::WithParamInterface<LateCase> {};

TEST_P(SlowUnitOnPty, EveryBlockIsItsOwnOrNone)
{
    const std::string path = StartSim({"--delay", std::to_string(GetParam().delayMs)});
    const ToolResult result = ToolOn(path, {"--json", "read", "temperatures", "fine-temperatures", "resistances"});
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << Describe(result);
    EXPECT_EQ(result.out, GetParam().out) << Describe(result);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, SlowUnitOnPty,
    ::testing::Values(LateCase {300, 0,
                                "{\"fine_temperatures\":[25,25,25,25,25,25,25,25],"
                                "\"resistances\":[10000,10000,10000,10000,10000,10000,10000,10000],"
                                "\"temperatures\":[25,25,25,25,25,25,25,25]}\n"},
                      LateCase {600, 2, ""}, LateCase {900, 2, ""}),
    [](const auto& info) { return std::to_string(info.param.delayMs) + "ms"; });

using OwedAcrossRuns = CliOnPty;

TEST_F(OwedAcrossRuns, AnAnswerStillOnItsWayIsNoAnswerToTheNextRun)
{
    // 700 ms late: the hardware ID's answers (and those of the reads sent to
    // bring the line back in step) are still on their way when the run ends.
    const std::string path = StartSim({"--delay", "700", "--verbose"});
    const ToolResult id = ToolOn(path, {"--timeout", "500", "read", "hardware-id"});
    EXPECT_EQ(id.exitCode, 2) << Describe(id);
    EXPECT_EQ(id.out, "") << "4711 would be the first attempt's answer taken for the retry's";

    // The next run's read of the station is shaped as the ID's: its answer
    // would be 4711. It reads no answer instead, as the unit is slower than
    // its time-out...
    const ToolResult quick = ToolOn(path, {"--timeout", "500", "--json", "read", "station"});
    EXPECT_EQ(quick.exitCode, 2) << Describe(quick);
    EXPECT_EQ(quick.out, "") << Describe(quick);
    // ...and waiting long enough, its own.
    const ToolResult patient = ToolOn(path, {"--timeout", "3000", "--json", "read", "station"});
    EXPECT_EQ(patient.exitCode, 0) << Describe(patient);
    EXPECT_EQ(patient.out, "{\"station\":1}\n");
}

} // namespace
