// tk47m-sim as the console meets it: a child process on a pty, spoken to
// through the slave side with termios.
#include "sim/SimHarness.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <csignal>

namespace fs = std::filesystem;

namespace {

class SimProcess : public DeviceTest {
protected:
    SimProcess()
        : DeviceTest(TK47_SIM_PATH)
    {
    }
};

TEST_F(SimProcess, ServesTemperaturesFromResistances)
{
    ASSERT_TRUE(Start({"--open", "4", "--res", "3=3588.18"}));
    EXPECT_EQ(Ask("01 03 00 28 00 01", 7), "01 03 02 00 FA");
    EXPECT_EQ(Ask("01 03 00 3C 00 01", 7), "01 03 02 09 C4");
    EXPECT_EQ(Ask("01 03 00 28 00 08", 21),
        "01 03 10 00 FA 00 FA 01 F4 F8 00 00 FA 00 FA 00 FA 00 FA");
    EXPECT_EQ(Ask("01 03 00 3F 00 01", 7), "01 03 02 F8 00");
}

TEST_F(SimProcess, KeepsWrittenOffsetsAndBValues)
{
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Ask("01 06 01 F4 00 96", 8), "01 06 01 F4 00 96");
    EXPECT_EQ(Ask("01 03 01 F4 00 01", 7), "01 03 02 00 96");
    EXPECT_EQ(Ask("01 10 01 F4 00 08 10 00 0A 00 14 00 1E 00 28 FF F6 FF EC FF E2 FF D8", 8),
        "01 10 01 F4 00 08");
    EXPECT_EQ(Ask("00 03 01 F4 00 08", 21), "01 03 10 00 0A 00 14 00 1E 00 28 FF F6 FF EC FF E2 FF D8");
    EXPECT_EQ(Ask("01 06 02 5F 0D 6B", 8), "01 06 02 5F 0D 6B");
    EXPECT_EQ(Ask("00 03 02 58 00 08", 21), "01 03 10 0F 6E 0F 6E 0F 6E 0F 6E 0F 6E 0F 6E 0F 6E 0D 6B");
}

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
    EXPECT_EQ(Ask("03 06 00 01 00 07", 8), "03 06 00 01 00 07");
    m_line->SendRequest("03 03 00 01 00 01");
    EXPECT_EQ(Ask("07 03 00 01 00 01", 7), "07 03 02 00 07");
    EXPECT_EQ(Ask("00 03 00 01 00 01", 7), "07 03 02 00 07");
}

TEST_F(SimProcess, IgnoresRequestsWithABadCrc)
{
    ASSERT_TRUE(Start({}));
    ByteFrame spoilt = Request("01 03 00 28 00 01");
    spoilt[5] ^= 0x01;
    m_line->Send(spoilt);
    EXPECT_EQ(Ask("01 03 00 21 00 01", 7), "01 03 02 12 67");
}

struct WrongLine {
    const char* name;
    speed_t speed;
    bool twoStopBits;
};

void PrintTo(const WrongLine& w, std::ostream* os)
{
    *os << w.name;
}

class SilentOnWrongLine : public SimProcess, public ::testing::WithParamInterface<WrongLine> {};

TEST_P(SilentOnWrongLine, UntilTheLineMatchesAgain)
{
    ASSERT_TRUE(Start({"--verbose"}));
    ASSERT_TRUE(m_line->SetLine(GetParam().speed, GetParam().twoStopBits));
    m_line->SendRequest("01 03 00 28 00 01");
    // The log line marks the moment the simulator has judged the request.
    ASSERT_TRUE(m_device->WaitForLog("silent: line at")) << m_device->LogSoFar();
    ASSERT_TRUE(m_line->SetLine(B9600));
    EXPECT_EQ(Ask("01 03 00 21 00 01", 7), "01 03 02 12 67");
}

INSTANTIATE_TEST_SUITE_P(SimProcess, SilentOnWrongLine, ::testing::Values(
    WrongLine {"Faster", B19200, false},
    WrongLine {"Slower", B4800, false},
    WrongLine {"TwoStopBits", B9600, true}));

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
    ASSERT_TRUE(Start({"--baud", "115200", "--verbose"}));
    m_line->SendRequest("01 03 00 03 00 01");
    ASSERT_TRUE(m_device->WaitForLog("silent: line at 9600 8N1")) << m_device->LogSoFar();
    ASSERT_TRUE(m_line->SetLine(B115200));
    EXPECT_EQ(Ask("01 03 00 03 00 01", 7), "01 03 02 00 0B");
}

class StopSignals : public SimProcess, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignals, RemovePortMapEntry)
{
    ASSERT_TRUE(Start({"--port", "4"}));
    EXPECT_EQ(fs::read_symlink(PortLink(4)), m_device->SlavePath());
    m_device->Signal(GetParam());
    EXPECT_EQ(m_device->WaitForExit(), 0);
    EXPECT_FALSE(fs::is_symlink(PortLink(4)));
}

INSTANTIATE_TEST_SUITE_P(SimProcess, StopSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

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
    DeviceProcess second(TK47_SIM_PATH, {"--port", "6"}, m_home.Path());
    EXPECT_TRUE(second.SlavePath().empty());
    EXPECT_EQ(second.WaitForExit(), 1);
    EXPECT_NE(second.LogSoFar().find("com6"), std::string::npos) << second.LogSoFar();
    EXPECT_EQ(fs::read_symlink(PortLink(6)), m_device->SlavePath());
}

TEST_F(SimProcess, BadCrcFlagSpoilsOnlyTheCrc)
{
    ASSERT_TRUE(Start({"--bad-crc"}));
    m_line->SendRequest("01 03 00 28 00 01");
    const ByteFrame spoilt = m_line->Receive(7);
    ASSERT_EQ(spoilt.size(), 7U);
    EXPECT_FALSE(CheckFrameCrc(spoilt, 7));
    EXPECT_EQ(BytesToHexText(ByteFrame(spoilt.begin(), spoilt.end() - 2)), "01 03 02 00 FA");
}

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
    EXPECT_EQ(m_line->Receive(3000).size(), 3000U);
    EXPECT_EQ(Ask("01 03 00 28 00 01", 7), "01 03 02 00 FA");
}

} // namespace
