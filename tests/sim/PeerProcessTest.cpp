// tk47m-peer: libmodbus's own server, with the fixed values sim/README.md
// lists; the end-to-end tests rely on them.
#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace fs = std::filesystem;

namespace {

// Runs the program at TK47_PEER_PATH in place of the fixture's usual one. The number given to Ask
// is the full reply length: eight registers make 3 + 16 + 2 CRC bytes = 21.
class PeerProcess : public DeviceTest {
protected:
    PeerProcess()
        : DeviceTest(TK47_PEER_PATH)
    {
    }
};

TEST_F(PeerProcess, ServesItsFixedValues)
{
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Ask("01 03 00 28 00 08", 21), "01 03 10 00 FD 00 FA FF FB F8 00 F8 01 00 00 03 E8 FE 70");
    EXPECT_EQ(Ask("01 03 00 3C 00 08", 21), "01 03 10 09 E2 09 C4 FF CE F8 00 09 BF 09 C9 09 BE 09 CA");
    EXPECT_EQ(Ask("01 03 00 20 00 02", 9), "01 03 04 00 FD 01 2C");
    EXPECT_EQ(Ask("01 03 03 26 00 04", 13), "01 03 08 7F FF FF FF 80 00 00 00");
}

TEST_F(PeerProcess, AnswersStationZeroFromItsOwnAddress)
{
    ASSERT_TRUE(Start({"--station", "5"}));
    // The request goes to station 0, yet the reply starts with 05, the station set on the command
    // line.
    EXPECT_EQ(Ask("00 03 01 F4 00 08", 21), "05 03 10 00 96 FF 6A 00 05 00 00 FC 18 03 E8 7F FF 80 00");
    EXPECT_EQ(Ask("05 03 00 01 00 01", 7), "05 03 02 00 05");
}

TEST_F(PeerProcess, KeepsWritesAndIsMappedLikeTheSimulator)
{
    ASSERT_TRUE(Start({"--port", "7"}));
    EXPECT_EQ(fs::read_symlink(PortLink(7)), m_device->SlavePath());
    EXPECT_EQ(Ask("01 06 02 58 0F 6F", 8), "01 06 02 58 0F 6F");
    EXPECT_EQ(Ask("01 03 02 58 00 01", 7), "01 03 02 0F 6F");
    m_device->Signal(SIGTERM);
    // Waiting for the exit first matters: the link is looked at once the process has ended, so its
    // clean-up can't still be under way.
    EXPECT_EQ(m_device->WaitForExit(), 0);
    EXPECT_FALSE(fs::is_symlink(PortLink(7)));
}

} // namespace
