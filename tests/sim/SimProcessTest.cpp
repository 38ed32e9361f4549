// tk47m-sim as the console meets it: a child process on a pty, spoken to
// through the slave side with termios.
#include "sim/SimHarness.h"

#include "StateFile.h"
#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Adds only the program to launch; members such as m_line, m_device and m_home come from
// DeviceTest.
class SimProcess : public DeviceTest {
protected:
    SimProcess()
        : DeviceTest(TK47_SIM_PATH)
    {
    }
};

// Options count channels from 1 while registers follow in order, so --res 3 shows up in the third
// value of the block at 0x28 and --open 4 in the fourth. 3588.18 ohm is what a 10 kOhm thermistor
// with B 3950 has at 50 degrees, and it reads 0x01F4 = 500, in tenths.
TEST_F(SimProcess, ServesTemperaturesFromResistances)
{
    ASSERT_TRUE(Start({"--open", "4", "--res", "3=3588.18"}));
    // The length passed to Ask counts the two CRC bytes that the compared text leaves out: five
    // bytes shown plus two make 7.
    EXPECT_EQ(Ask("01 03 00 28 00 01", 7), "01 03 02 00 FA");
    // The block at 0x3C gives the same channels ten times finer: 0x09C4 is 2500 where 0x28 gave
    // 250.
    EXPECT_EQ(Ask("01 03 00 3C 00 01", 7), "01 03 02 09 C4");
    EXPECT_EQ(Ask("01 03 00 28 00 08", 21),
        "01 03 10 00 FA 00 FA 01 F4 F8 00 00 FA 00 FA 00 FA 00 FA");
    // 0x3F is the fourth register from 0x3C, the open channel. It holds the same 0xF800 as in the
    // coarser block, so this marker is not scaled by ten.
    EXPECT_EQ(Ask("01 03 00 3F 00 01", 7), "01 03 02 F8 00");
}

TEST_F(SimProcess, KeepsWrittenOffsetsAndBValues)
{
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Ask("01 06 01 F4 00 96", 8), "01 06 01 F4 00 96");
    EXPECT_EQ(Ask("01 03 01 F4 00 01", 7), "01 03 02 00 96");
    // Eight registers make 16 data bytes, hence the 10 after the count. The values are 10, 20, 30,
    // 40 and then -10 to -40 in two's complement, so the read below also proves that signs
    // survive.
    EXPECT_EQ(Ask("01 10 01 F4 00 08 10 00 0A 00 14 00 1E 00 28 FF F6 FF EC FF E2 FF D8", 8),
        "01 10 01 F4 00 08");
    // Address 0 reaches the device whatever its station, but the reply carries the real address,
    // 01.
    EXPECT_EQ(Ask("00 03 01 F4 00 08", 21), "01 03 10 00 0A 00 14 00 1E 00 28 FF F6 FF EC FF E2 FF D8");
    // 0x025F is the last of the eight B registers from 0x0258. Writing 3435 (0x0D6B) there must
    // leave the other seven at their default of 3950 (0x0F6E).
    EXPECT_EQ(Ask("01 06 02 5F 0D 6B", 8), "01 06 02 5F 0D 6B");
    EXPECT_EQ(Ask("00 03 02 58 00 08", 21), "01 03 10 0F 6E 0F 6E 0F 6E 0F 6E 0F 6E 0F 6E 0F 6E 0D 6B");
}

// An exception reply is the function code with its top bit set and one code byte, so 5 bytes with
// the CRC. Function 04 gives code 1, illegal function; register 0x0100 gives code 2, illegal data
// address.
TEST_F(SimProcess, AnswersUnsupportedRequestsWithExceptions)
{
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Ask("01 04 00 28 00 01", 5), "01 84 01");
    EXPECT_EQ(Ask("01 03 01 00 00 01", 5), "01 83 02");
}

// Each check sends a request that must go unanswered, then one that must be
// answered: the one reply that comes back shows the first got nothing, with
// no waiting for a silence.
TEST_F(SimProcess, AfterAStationChangeOnlyTheNewAddressAndZeroAnswer)
{
    ASSERT_TRUE(Start({"--station", "3"}));
    // The write is still confirmed from the old address 3; the new one counts from the next
    // request on.
    EXPECT_EQ(Ask("03 06 00 01 00 07", 8), "03 06 00 01 00 07");
    m_line->SendRequest("03 03 00 01 00 01");
    EXPECT_EQ(Ask("07 03 00 01 00 01", 7), "07 03 02 00 07");
    EXPECT_EQ(Ask("00 03 00 01 00 01", 7), "07 03 02 00 07");
}

TEST_F(SimProcess, IgnoresRequestsWithABadCrc)
{
    ASSERT_TRUE(Start({}));
    ByteFrame spoilt = Request("01 03 00 28 00 01");
    // Flips a bit in the last byte before the CRC, so the CRC sent no longer fits. The follow-up
    // reads another register, so a reply to the spoilt request could not pass for the expected 12
    // 67.
    spoilt[5] ^= 0x01;
    m_line->Send(spoilt);
    EXPECT_EQ(Ask("01 03 00 21 00 01", 7), "01 03 02 12 67");
}

// One line setting that differs from the device's 9600 8N1 in speed or in stop bits.
struct WrongLine {
    const char* name;
    speed_t speed;
    bool twoStopBits;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrongLine. Without it a failure would show the parameter as raw bytes.
void PrintTo(const WrongLine& w, std::ostream* os)
{
    *os << w.name;
}

class SilentOnWrongLine : public SimProcess, public ::testing::WithParamInterface<WrongLine> {};

// A pty passes bytes on whatever speed is set, so the silence has to come from the simulator
// comparing the line settings with its own. The log the test waits for needs --verbose.
TEST_P(SilentOnWrongLine, UntilTheLineMatchesAgain)
{
    ASSERT_TRUE(Start({"--verbose"}));
    ASSERT_TRUE(m_line->SetLine(GetParam().speed, GetParam().twoStopBits));
    m_line->SendRequest("01 03 00 28 00 01");
    // The log line marks the moment the simulator has judged the request.
    ASSERT_TRUE(m_device->WaitForLog("silent: line at")) << m_device->LogSoFar();
    // Safe to change only after the log line: set back earlier, the line might already match when
    // the request is judged, and it would be answered.
    ASSERT_TRUE(m_line->SetLine(B9600));
    EXPECT_EQ(Ask("01 03 00 21 00 01", 7), "01 03 02 12 67");
}

INSTANTIATE_TEST_SUITE_P(SimProcess, SilentOnWrongLine, ::testing::Values(
    WrongLine {"Faster", B19200, false},
    WrongLine {"Slower", B4800, false},
    WrongLine {"TwoStopBits", B9600, true}));

// Code 6 stands for 19200. The confirmation still arrives at 9600, and only then does the device
// listen at the new rate, so the next request at 9600 meets silence until the console follows.
TEST_F(SimProcess, NewBaudCodeHoldsAfterItsReply)
{
    ASSERT_TRUE(Start({"--verbose"}));
    EXPECT_EQ(Ask("01 06 00 03 00 06", 8), "01 06 00 03 00 06");
    m_line->SendRequest("01 03 00 03 00 01");
    ASSERT_TRUE(m_device->WaitForLog("silent: line at 9600 8N1, device listens at 19200 8N1")) << m_device->LogSoFar();
    ASSERT_TRUE(m_line->SetLine(B19200));
    EXPECT_EQ(Ask("01 03 00 03 00 01", 7), "01 03 02 00 06");
}

TEST_F(SimProcess, StartsAtTheGivenRate)
{
    // The console's side stays at 9600 after Start, so the first request is at the wrong rate.
    // Register 3 then reads 0x0B = 11, the code for 115200, which shows that the option sets the
    // register too.
    ASSERT_TRUE(Start({"--baud", "115200", "--verbose"}));
    m_line->SendRequest("01 03 00 03 00 01");
    ASSERT_TRUE(m_device->WaitForLog("silent: line at 9600 8N1")) << m_device->LogSoFar();
    ASSERT_TRUE(m_line->SetLine(B115200));
    EXPECT_EQ(Ask("01 03 00 03 00 01", 7), "01 03 02 00 0B");
}

class StopSignals : public SimProcess, public ::testing::WithParamInterface<int> {};

// Left to their default action, these signals would end the process with no chance to remove the
// link. Exit status 0 and the missing link together show an orderly stop.
TEST_P(StopSignals, RemovePortMapEntry)
{
    ASSERT_TRUE(Start({"--port", "4"}));
    EXPECT_EQ(fs::read_symlink(PortLink(4)), m_device->SlavePath());
    m_device->Signal(GetParam());
    EXPECT_EQ(m_device->WaitForExit(), 0);
    // is_symlink looks at the link itself. A check that follows it would also report nothing there
    // for a link left dangling after its pty has gone.
    EXPECT_FALSE(fs::is_symlink(PortLink(4)));
}

INSTANTIATE_TEST_SUITE_P(SimProcess, StopSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// The second reply must still arrive in full before the process ends, so both are read before
// waiting for the exit. The hangup is what the console sees on the slave side once the master side
// is closed.
TEST_F(SimProcess, ExitAfterClosesTheLineUnderTheConsole)
{
    ASSERT_TRUE(Start({"--port", "2", "--exit-after", "2"}));
    EXPECT_EQ(Ask("01 03 00 28 00 01", 7), "01 03 02 00 FA");
    EXPECT_EQ(Ask("01 03 00 28 00 01", 7), "01 03 02 00 FA");
    EXPECT_EQ(m_device->WaitForExit(), 0);
    EXPECT_TRUE(m_line->WaitForHangup());
    EXPECT_FALSE(fs::is_symlink(PortLink(2)));
}

TEST_F(SimProcess, RefusesAComNumberThatIsTaken)
{
    ASSERT_TRUE(Start({"--port", "6"}));
    // Sharing m_home with the first device makes both use the same port map, which is what brings
    // about the clash.
    DeviceProcess second(TK47_SIM_PATH, {"--port", "6"}, m_home.Path());
    EXPECT_TRUE(second.SlavePath().empty());
    EXPECT_EQ(second.WaitForExit(), 1);
    EXPECT_NE(second.LogSoFar().find("com6"), std::string::npos) << second.LogSoFar();
    // The refused process must not have replaced or removed the link of the one that holds the
    // number.
    EXPECT_EQ(fs::read_symlink(PortLink(6)), m_device->SlavePath());
}

TEST_F(SimProcess, BadCrcFlagSpoilsOnlyTheCrc)
{
    ASSERT_TRUE(Start({"--bad-crc"}));
    // The raw bytes are read instead of using Ask, so that the CRC and the body can be judged
    // apart.
    m_line->SendRequest("01 03 00 28 00 01");
    const ByteFrame spoilt = m_line->Receive(7);
    ASSERT_EQ(spoilt.size(), 7U);
    EXPECT_FALSE(CheckFrameCrc(spoilt, 7));
    EXPECT_EQ(BytesToHexText(ByteFrame(spoilt.begin(), spoilt.end() - 2)), "01 03 02 00 FA");
}

// The forced code wins over the normal outcome: the first two requests would otherwise succeed,
// and the third would get code 1 for its unsupported function.
TEST_F(SimProcess, ExceptionFlagAnswersEveryRequestWithItsCode)
{
    ASSERT_TRUE(Start({"--exception", "4"}));
    EXPECT_EQ(Ask("01 03 00 28 00 01", 5), "01 83 04");
    EXPECT_EQ(Ask("01 06 01 F4 00 96", 5), "01 86 04");
    EXPECT_EQ(Ask("01 04 00 28 00 01", 5), "01 84 04");
}

TEST_F(SimProcess, GarbageComesBeforeAnIntactReply)
{
    ASSERT_TRUE(Start({"--garbage", "5"}));
    m_line->SendRequest("01 03 00 28 00 01");
    // 5 bytes of garbage and a 7-byte reply. The garbage values are not checked, only that the
    // reply starts right after them.
    const ByteFrame bytes = m_line->Receive(12);
    ASSERT_EQ(bytes.size(), 12U);
    EXPECT_EQ(ReplyBody(ByteFrame(bytes.begin() + 5, bytes.end())), "01 03 02 00 FA");
}

TEST_F(SimProcess, BurstGapSplitsTheReply)
{
    // The gap is far longer than this test needs between its reads, so the
    // first read can only hold the first half.
    ASSERT_TRUE(Start({"--burst-gap", "1500"}));
    m_line->SendRequest("01 03 00 28 00 08");
    const ByteFrame first = m_line->ReceiveChunk();
    // The reply of 21 bytes is split at 10, leaving 11 for after the gap.
    EXPECT_EQ(first.size(), 10U);
    ByteFrame whole = first;
    const ByteFrame rest = m_line->Receive(21 - first.size());
    whole.insert(whole.end(), rest.begin(), rest.end());
    EXPECT_EQ(ReplyBody(whole), "01 03 10 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA");
}

TEST_F(SimProcess, FloodTakesThePlaceOfTheFirstReplyOnly)
{
    ASSERT_TRUE(Start({"--flood", "3000"}));
    m_line->SendRequest("01 03 00 28 00 01");
    // Exactly 3000 bytes are taken off the line. Had a normal reply followed the flood, it would
    // be read as the start of the next answer and fail the check below.
    EXPECT_EQ(m_line->Receive(3000).size(), 3000U);
    EXPECT_EQ(Ask("01 03 00 28 00 01", 7), "01 03 02 00 FA");
}

TEST_F(SimProcess, EchoesEveryByteBeforeAnyReplyWhoeverItIsFor)
{
    ASSERT_TRUE(Start({"--echo", "--verbose"}));
    const ByteFrame read = Request("01 03 00 28 00 01");
    m_line->Send(read);
    // 8 bytes of echoed request, then the 7-byte reply, in that order.
    const ByteFrame echoThenReply = m_line->Receive(8 + 7);
    ASSERT_EQ(echoThenReply.size(), 15U);
    EXPECT_EQ(ByteFrame(echoThenReply.begin(), echoThenReply.begin() + 8), read);
    EXPECT_EQ(ReplyBody(ByteFrame(echoThenReply.begin() + 8, echoThenReply.end())), "01 03 02 00 FA");
    EXPECT_TRUE(m_device->WaitForLog("echo " + BytesToHexText(read))) << m_device->LogSoFar();

    // The adapter echoes what the device ignores: another station's request,
    // one at a rate the device does not listen at.
    const ByteFrame other = Request("09 03 00 28 00 01");
    m_line->Send(other);
    // Only the echo is read. A stray reply from the device would still be queued and spoil the
    // next Receive.
    EXPECT_EQ(m_line->Receive(8), other);
    ASSERT_TRUE(m_device->WaitForLog("silent: addressed to station 9")) << m_device->LogSoFar();
    // The rate changes only after the log shows the previous request was judged; otherwise that
    // one could be refused for its rate instead of its address.
    ASSERT_TRUE(m_line->SetLine(B19200));
    m_line->Send(read);
    EXPECT_EQ(m_line->Receive(8), read);
    ASSERT_TRUE(m_device->WaitForLog("silent: line at 19200 8N1")) << m_device->LogSoFar();
    ASSERT_TRUE(m_line->SetLine(B9600));
    m_line->Send(read);
    EXPECT_EQ(m_line->Receive(8 + 7).size(), 15U);
}

TEST_F(SimProcess, SeveralStationsShareOneLineEachAtItsOwnRate)
{
    // The lists pair up by position: station 1 has id 100 (0x64), station 2 has 200 (0xC8) and
    // station 5 has 500 (0x01F4), all read from register 0x21.
    ASSERT_TRUE(Start({"--station", "1,2,5", "--id=100,200,500", "--verbose"}));
    EXPECT_EQ(Ask("02 03 00 21 00 01", 7), "02 03 02 00 C8");
    EXPECT_EQ(Ask("05 03 00 21 00 01", 7), "05 03 02 01 F4");
    // With several units on the line, address 0 is answered by one of them, here the first listed.
    EXPECT_EQ(Ask("00 03 00 21 00 01", 7), "01 03 02 00 64");
    m_line->SendRequest("03 03 00 21 00 01");
    EXPECT_EQ(Ask("05 03 00 21 00 01", 7), "05 03 02 01 F4");

    // Moves station 2 alone to 19200. Station 1 must go on answering at 9600 while station 2 is
    // silent there.
    EXPECT_EQ(Ask("02 06 00 03 00 06", 8), "02 06 00 03 00 06");
    m_line->SendRequest("02 03 00 21 00 01");
    ASSERT_TRUE(m_device->WaitForLog("silent: line at 9600 8N1, station 2 listens at 19200 8N1")) << m_device->LogSoFar();
    EXPECT_EQ(Ask("01 03 00 21 00 01", 7), "01 03 02 00 64");
    ASSERT_TRUE(m_line->SetLine(B19200));
    EXPECT_EQ(Ask("02 03 00 21 00 01", 7), "02 03 02 00 C8");
}

TEST_F(SimProcess, StateFileCarriesWrittenSettingsIntoTheNextRun)
{
    const fs::path state = m_home.Path() / "units.state";
    ASSERT_TRUE(Start({"--state", state.string(), "--station", "1,2"}));
    EXPECT_EQ(Ask("02 03 01 F4 00 01", 7), "02 03 02 00 00");
    // A read changes no setting, so no file may appear yet.
    EXPECT_FALSE(fs::exists(state)) << "saved with nothing changed";
    EXPECT_EQ(Ask("02 06 01 F4 00 96", 8), "02 06 01 F4 00 96");
    // Saved by the time the reply is out.
    std::string error;
    const auto saved = LoadState(state, error);
    // Both units are in the file although only station 2 was written to. The size is also checked
    // before the second one is indexed below.
    ASSERT_TRUE(saved && saved->size() == 2) << error;
    EXPECT_EQ((*saved)[1].offsets[0], 150);
    EXPECT_EQ(Ask("01 06 00 01 00 09", 8), "01 06 00 01 00 09");

    // The file, not --station, says where the units are now.
    ASSERT_TRUE(Start({"--state", state.string(), "--station", "1,2", "--verbose"}));
    m_line->SendRequest("01 03 00 01 00 01");
    ASSERT_TRUE(m_device->WaitForLog("silent: addressed to station 1, devices are stations 9, 2")) << m_device->LogSoFar();
    EXPECT_EQ(Ask("09 03 00 01 00 01", 7), "09 03 02 00 09");
    EXPECT_EQ(Ask("02 03 01 F4 00 01", 7), "02 03 02 00 96");
}

struct BadStart {
    const char* name;
    // Tells cases with a bad state file from those where the command line alone is at fault.
    std::string stateText; // written to the state file first, if not empty
    std::vector<std::string> args;
    int status;
    const char* says;
};

void PrintTo(const BadStart& b, std::ostream* os)
{
    *os << b.name;
}

class RefusedStart : public SimProcess, public ::testing::WithParamInterface<BadStart> {};

TEST_P(RefusedStart, ExitsWithItsStatusAndOneLineOnStderr)
{
    const fs::path state = m_home.Path() / "units.state";
    if (!GetParam().stateText.empty())
        std::ofstream(state) << GetParam().stateText;
    std::vector<std::string> args = GetParam().args;
    // The parameters are built before the test has its home folder, so they carry the word STATE,
    // swapped here for the real path.
    for (std::string& arg : args)
        arg = arg == "STATE" ? state.string() : arg;
    DeviceProcess device(TK47_SIM_PATH, args, m_home.Path());
    EXPECT_TRUE(device.SlavePath().empty());
    EXPECT_EQ(device.WaitForExit(), GetParam().status);
    ASSERT_TRUE(device.WaitForLog(GetParam().says)) << device.LogSoFar();
    // rfind with position 0 can match only at the start, so this tests the prefix. The single
    // newline counted below rules out further messages.
    EXPECT_EQ(device.LogSoFar().rfind("tk47m-sim: ", 0), 0U) << device.LogSoFar();
    EXPECT_EQ(std::count(device.LogSoFar().begin(), device.LogSoFar().end(), '\n'), 1) << device.LogSoFar();
    EXPECT_FALSE(fs::exists(PortLink(3)));
}

// Status 2 goes with a bad command line, status 1 with a state file that cannot be used. The last
// case is a well-formed file that holds one unit while the command line asks for two.
INSTANTIATE_TEST_SUITE_P(SimProcess, RefusedStart, ::testing::Values(
    BadStart {"StationOutOfRange", "", {"--station", "0", "--port", "3"}, 2, "--station wants a whole number from 1 to 247"},
    BadStart {"UnknownFlag", "", {"--port", "3", "--bogus"}, 2, "--bogus"},
    BadStart {"CorruptStateFile", "tk47m-sim state 1\nstation=1 baud=5\n", {"--state", "STATE", "--port", "3"}, 1,
        ": line 2: stop is missing"},
    BadStart {"StateOfOtherUnits",
        "tk47m-sim state 1\nstation=1 baud=5 stop=0 parity=0 offsets=0,0,0,0,0,0,0,0 b=0,0,0,0,0,0,0,0\n",
        {"--state", "STATE", "--station", "1,2", "--port", "3"}, 1, ": it holds 1 unit, --station lists 2"}));

TEST_F(SimProcess, VersionAndHelpGoToStdout)
{
    DeviceProcess version(TK47_SIM_PATH, {"--version"}, m_home.Path());
    // SlavePath() returns what the process printed on stdout, so for these two options it holds
    // their text instead of a pty path.
    EXPECT_EQ(version.SlavePath(), std::string("tk47m-sim ") + TK47_SIM_VERSION);
    EXPECT_EQ(version.WaitForExit(), 0);
    DeviceProcess help(TK47_SIM_PATH, {"-h"}, m_home.Path());
    EXPECT_EQ(help.SlavePath().rfind("Simulates", 0), 0U) << help.SlavePath();
    EXPECT_EQ(help.WaitForExit(), 0);
}

} // namespace
