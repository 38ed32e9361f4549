/*
 * Runs tk47m write against a simulated unit, and once against the peer, and checks that a value is
 * reported as verified and can be read back. The device outlives each run of the tool, so later
 * commands in a test see what earlier ones wrote. That matters most for station, rate and stop
 * bits: once one of them has changed, the following commands must name the new setting or they
 * meet silence. Refused writes must exit with 1 and leave the unit as it was.
 */
#include "cli/e2e/CliOnPty.h"

namespace {

using WriteOnPty = CliOnPty;

TEST_F(WriteOnPty, OffsetsAndBValuesAreVerifiedAndKept)
{
    const std::string path = StartSim({});
    const ToolResult offsets = ToolOn(path, {"--json", "write", "offset", "1=0.5", "2=-0.125", "8=10"});
    ASSERT_EQ(offsets.exitCode, 0) << Describe(offsets);
    // Offsets are kept in hundredths and a tie goes to the even one: -0.125 is -12.5 hundredths
    // and becomes -12, so -0.12.
    EXPECT_EQ(offsets.out, "{\"offsets\":[0.5,-0.12,0,0,0,0,0,10],\"verified\":true}\n");

    const ToolResult bValues = ToolOn(path, {"--json", "write", "bvalue", "all=3435", "3=-1"});
    EXPECT_EQ(bValues.exitCode, 1) << "channel 3 is named twice: nothing is sent\n" << Describe(bValues);
    const ToolResult negative = ToolOn(path, {"--json", "write", "bvalue", "3=-1"});
    EXPECT_EQ(negative.exitCode, 1) << "a B value is 1 to 65535, -1 is not taken as 65535\n" << Describe(negative);
    const ToolResult bValue = ToolOn(path, {"--json", "write", "bvalue", "3=65535"});
    ASSERT_EQ(bValue.exitCode, 0) << Describe(bValue);
    // The seven channels still at 3950 also show that the refused all=3435 wrote nothing.
    EXPECT_EQ(bValue.out, "{\"bvalues\":[3950,3950,65535,3950,3950,3950,3950,3950],\"verified\":true}\n");

    // The offset moves the reading: 25 degC plus 0.5.
    EXPECT_EQ(ToolOn(path, {"--json", "read", "offsets", "temperatures"}).out,
              "{\"offsets\":[0.5,-0.12,0,0,0,0,0,10],\"temperatures\":[25.5,24.9,25,25,25,25,25,35]}\n");
}

TEST_F(WriteOnPty, OffsetTiesAreJudgedOnTheDecimalText)
{
    // 1.015 and 2.675 are ties as typed; the doubles nearest them lie below.
    const std::string path = StartSim({});
    // As hundredths these are 101.5, 267.5 and -101.5, which go to the even 102, 268 and -102.
    // Rounding the doubles instead would give 1.01 and 2.67.
    const ToolResult result = ToolOn(path, {"--json", "write", "offset", "2=1.015", "3=2.675", "4=-1.015"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, "{\"offsets\":[0,1.02,2.68,-1.02,0,0,0,0],\"verified\":true}\n");
}

TEST_F(WriteOnPty, TextReportsEachChannelBeforeAndAfter)
{
    const std::string path = StartSim({});
    const ToolResult result = ToolOn(path, {"write", "offset", "2=1.5"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    // The value before the arrow is the one the unit held before the write, here the simulator's
    // 0.
    EXPECT_EQ(result.out, "offsets CH2: 0 -> 1.5 °C, verified\n");
}

TEST_F(WriteOnPty, StationChangeIsFollowed)
{
    const std::string path = StartSim({});
    const ToolResult result = ToolOn(path, {"write", "station", "7"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    // The check after the write is made at station 7, since the unit no longer answers at 1.
    EXPECT_EQ(result.out, "station: 1 -> 7, verified at station 7, 9600 8N1\n");

    EXPECT_EQ(ToolOn(path, {"--json", "--station", "7", "read", "station"}).out, "{\"station\":7}\n");
    // The short timeout keeps the expected silence brief; exit code 2 is that of no answer.
    EXPECT_EQ(ToolOn(path, {"--station", "1", "--timeout", "50", "read", "station"}).exitCode, 2)
        << "nothing answers at the old address";
}

TEST_F(WriteOnPty, BaudChangeIsFollowedAndBack)
{
    const std::string path = StartSim({"--station", "3"});
    const ToolResult faster = ToolOn(path, {"--station", "3", "--json", "write", "baud", "115200"});
    ASSERT_EQ(faster.exitCode, 0) << Describe(faster);
    EXPECT_EQ(faster.out, "{\"baud\":115200,\"verified\":true}\n");
    EXPECT_EQ(ToolOn(path, {"--station", "3", "--timeout", "50", "read", "baud"}).exitCode, 2)
        << "silent at the old rate";

    // The tool is a new process each time and does not remember the changed rate, so --baud has to
    // give it. Without it this write would meet the silence just checked.
    const ToolResult back = ToolOn(path, {"--station", "3", "--baud", "115200", "write", "baud", "9600"});
    ASSERT_EQ(back.exitCode, 0) << Describe(back);
    EXPECT_EQ(back.out, "baud: 115200 -> 9600 bit/s, verified at station 3, 9600 8N1\n");
}

TEST_F(WriteOnPty, StopBitsAreFollowedWhereThePcCanGo)
{
    const std::string path = StartSim({});
    const ToolResult two = ToolOn(path, {"write", "stopbits", "2"});
    ASSERT_EQ(two.exitCode, 0) << Describe(two);
    EXPECT_EQ(two.out, "stopbits: 1 -> 2, verified at station 1, 9600 8N2\n");

    // No PC port here has 1.5 stop bits: written, the unit could not be
    // reached again, so it is refused before anything is sent.
    const ToolResult oneAndAHalf = ToolOn(path, {"--stopbits", "2", "write", "stopbits", "1.5"});
    EXPECT_EQ(oneAndAHalf.exitCode, 1) << Describe(oneAndAHalf);
    EXPECT_NE(oneAndAHalf.err.find("cannot be set to 9600 8N1.5"), std::string::npos) << oneAndAHalf.err;
    // Reading 2 at the old setting shows that the refused write left the unit unchanged and within
    // reach.
    EXPECT_EQ(ToolOn(path, {"--stopbits", "2", "--json", "read", "stopbits"}).out, "{\"stopbits\":2}\n");
}

TEST_F(WriteOnPty, StationAndBaudAreFollowedOnAnEchoingLine)
{
    const std::string path = StartSim({"--echo"});
    // ASSERT, because each later command relies on the address and rate set by the one before it.
    ASSERT_EQ(ToolOn(path, {"write", "station", "9"}).exitCode, 0);
    const ToolResult baud = ToolOn(path, {"--station", "9", "write", "baud", "19200"});
    ASSERT_EQ(baud.exitCode, 0) << Describe(baud);
    // 0.01 is one hundredth, the smallest step an offset can take.
    const ToolResult offset = ToolOn(path, {"--station", "9", "--baud", "19200", "--json", "write", "offset", "4=0.01"});
    ASSERT_EQ(offset.exitCode, 0) << Describe(offset);
    EXPECT_EQ(offset.out, "{\"offsets\":[0,0,0,0.01,0,0,0,0],\"verified\":true}\n");
}

TEST_F(WriteOnPty, PeerKeepsWritesToo)
{
    // libmodbus's own server: the same frames must verify there.
    const std::string path = StartPeer();
    const ToolResult offsets = ToolOn(path, {"--json", "write", "offset", "1=0", "2=0.25"});
    ASSERT_EQ(offsets.exitCode, 0) << Describe(offsets);
    // The channels not named keep the peer's own values, so a write must not disturb its
    // neighbours. Channel 1 goes from 1.5 to 0, which shows that zero is written like any other
    // value.
    EXPECT_EQ(offsets.out, "{\"offsets\":[0,0.25,0.05,0,-10,10,327.67,-327.68],\"verified\":true}\n");
    const ToolResult bValue = ToolOn(path, {"--json", "write", "bvalue", "8=3950"});
    ASSERT_EQ(bValue.exitCode, 0) << Describe(bValue);
    EXPECT_EQ(bValue.out, "{\"bvalues\":[3950,3435,3380,4100,3950,3950,3950,3950],\"verified\":true}\n");
}

TEST_F(WriteOnPty, WriteToStationZeroNeedsBroadcast)
{
    const std::string path = StartSim({"--verbose"});
    const ToolResult refused = ToolOn(path, {"--station", "0", "write", "offset", "1=1"});
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    // The refusal has to name the option that would allow the write.
    EXPECT_NE(refused.err.find("--broadcast"), std::string::npos) << refused.err;

    const ToolResult sent = ToolOn(path, {"--station", "0", "--broadcast", "--json", "write", "offset", "1=1"});
    ASSERT_EQ(sent.exitCode, 0) << Describe(sent);
    EXPECT_EQ(sent.out, "{\"offsets\":[1,0,0,0,0,0,0,0],\"verified\":true}\n");
    // The unit saw the second command's three requests and nothing of the first.
    ASSERT_TRUE(Device(0).WaitForLog("rx 00 03 01 F4 00 08"));
    // Station 00, function 06 for a single register, register 01 F4, which is 500, and the value
    // 00 64: an offset of 1 is 100 hundredths.
    ASSERT_TRUE(Device(0).WaitForLog("rx 00 06 01 F4 00 64"));
    // The same read as before the write: the first fetches the old values, this one checks the new
    // ones.
    ASSERT_TRUE(Device(0).WaitForLog("rx 00 03 01 F4 00 08"));
    const std::string& log = Device(0).LogSoFar();
    std::size_t requests = 0;
    // Searching on from at + 1 steps past the match just found; from at itself the loop would
    // never end.
    for (std::size_t at = log.find("rx "); at != std::string::npos; at = log.find("rx ", at + 1))
        ++requests;
    // Read, write and read again make three. A fourth would mean that the refused command had sent
    // something after all.
    EXPECT_EQ(requests, 3U) << log;
}

} // namespace
