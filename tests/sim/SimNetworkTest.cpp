// tk47m-sim as a network gateway: its own ADU cutting, its --listen flags,
// and the listeners served by the running program, beside its pty.
#include "sim/NetEnd.h"
#include "sim/SimHarness.h"

#include "GatewayFrames.h"
#include "SimOptions.h"
#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace {

ByteFrame Hex(const std::string& text)
{
    return text.empty() ? ByteFrame {} : HexTextToBytes(text, " ").value();
}

std::string Text(const ByteFrame& bytes)
{
    return BytesToHexText(bytes);
}

// One stream and the cut expected at its start; the rows that are not Whole expect a length of 0.
struct CutCase {
    const char* name;
    const char* stream;
    gateway::AduCut::Kind kind;
    std::size_t length;
};

void PrintTo(const CutCase& row, std::ostream* out)
{
    *out << row.name;
}

class GatewayCut : public ::testing::TestWithParam<CutCase> {};

// The length of a whole ADU is the 6 bytes up to and including the length field plus the value in
// that field: 6 + 6 = 12. In WholeWithTheNextBehind the two bytes after it are not counted.
TEST_P(GatewayCut, ByTheLengthField)
{
    const gateway::AduCut cut = gateway::CutAdu(Hex(GetParam().stream));
    EXPECT_EQ(cut.kind, GetParam().kind);
    EXPECT_EQ(cut.length, GetParam().length);
}

// Four bytes are too few to hold the length field, so the cut is Incomplete, while a bad field is
// Junk as soon as it is there. 01 00 is 256, past the 254 bytes that a unit and the longest PDU
// take. The names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sim, GatewayCut,
    ::testing::Values(
        CutCase {"Whole", "00 01 00 00 00 06 01 03 00 28 00 01", gateway::AduCut::Whole, 12},
        CutCase {"WholeWithTheNextBehind", "00 01 00 00 00 06 01 03 00 28 00 01 00 02", gateway::AduCut::Whole, 12},
        CutCase {"PduMissing", "00 01 00 00 00 06 01 03 00", gateway::AduCut::Incomplete, 0},
        CutCase {"HeaderMissing", "00 01 00 00", gateway::AduCut::Incomplete, 0},
        CutCase {"NotModbus", "00 01 00 02 00 06 01 03 00 28 00 01", gateway::AduCut::Junk, 0},
        CutCase {"LengthZero", "00 01 00 00 00 00", gateway::AduCut::Junk, 0},
        CutCase {"LengthPastAnyPdu", "00 01 00 00 01 00", gateway::AduCut::Junk, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GatewayFrames, RequestGoesToTheBusAndTheReplyComesBackUnderItsTransaction)
{
    // Towards the bus the 6 header bytes go and a CRC, 04 02, is added. On the way back the CRC 38
    // 07 goes and the header returns with a new length, 5: unit, function, byte count and two data
    // bytes. An exception sets the top bit of the function, so 03 becomes 83, and its length is 3.
    const ByteFrame adu = Hex("AB CD 00 00 00 06 01 03 00 28 00 01");
    EXPECT_EQ(Text(gateway::BusRequestOf(adu)), "01 03 00 28 00 01 04 02");
    EXPECT_EQ(Text(gateway::AduReplyTo(adu, Hex("01 03 02 00 FA 38 07"))), "AB CD 00 00 00 05 01 03 02 00 FA");
    EXPECT_EQ(Text(gateway::AduExceptionTo(adu, 0x0B)), "AB CD 00 00 00 03 01 83 0B");
}

TEST(GatewayFrames, FaultsSpoilTheIdentifiersOnly)
{
    // Transaction 00 FF is chosen because one more carries into the high byte and gives 01 00.
    // CloseMidReply changes no byte here, as that fault lies in how much is sent.
    const ByteFrame reply = Hex("00 FF 00 00 00 05 01 03 02 00 FA");
    EXPECT_EQ(Text(gateway::Spoiled(reply, gateway::Fault::WrongTransaction)), "01 00 00 00 00 05 01 03 02 00 FA");
    EXPECT_EQ(Text(gateway::Spoiled(reply, gateway::Fault::WrongUnit)), "00 FF 00 00 00 05 02 03 02 00 FA");
    EXPECT_EQ(Text(gateway::Spoiled(reply, gateway::Fault::CloseMidReply)), Text(reply));
}

// A refused row is checked for its error only; its listens and noPty are not compared.
struct ListenCase {
    std::vector<std::string> args;
    std::vector<ListenPoint> listens;
    bool noPty;
    bool refused;
};

void PrintTo(const ListenCase& row, std::ostream* out)
{
    for (const std::string& arg : row.args)
        *out << arg << ' ';
}

class ListenFlags : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenFlags, AreTakenOrRefused)
{
    const SimOptions options = ParseSimOptions(GetParam().args);
    EXPECT_EQ(!options.error.empty(), GetParam().refused) << options.error;
    // Options that came with an error are not looked at any further.
    if (!GetParam().refused) {
        EXPECT_EQ(options.listens, GetParam().listens);
        EXPECT_EQ(options.noPty, GetParam().noPty);
    }
}

// Port 0 is taken, 65536 is one past the largest port, and a port in hex is refused. --no-pty is
// refused without a listener, and also together with --port.
INSTANTIATE_TEST_SUITE_P(Sim, ListenFlags,
    ::testing::Values(
        ListenCase {{"--listen", "tcp:1502"}, {{NetFraming::ModbusTcp, 1502}}, false, false},
        ListenCase {{"--listen=rtu-tcp:0", "--no-pty"}, {{NetFraming::RtuOverTcp, 0}}, true, false},
        ListenCase {{"--listen", "tcp:0", "--listen", "rtu-tcp:7000"},
            {{NetFraming::ModbusTcp, 0}, {NetFraming::RtuOverTcp, 7000}}, false, false},
        ListenCase {{"--listen", "udp:502"}, {}, false, true},
        ListenCase {{"--listen", "tcp:65536"}, {}, false, true},
        ListenCase {{"--listen", "tcp:0x10"}, {}, false, true},
        ListenCase {{"--listen", "tcp"}, {}, false, true},
        ListenCase {{"--listen", "tcp:0", "--gateway-fault", "wrong-unit"}, {{NetFraming::ModbusTcp, 0}}, false, false},
        ListenCase {{"--listen", "tcp:0", "--gateway-fault", "late"}, {}, false, true},
        ListenCase {{"--no-pty"}, {}, true, true},
        ListenCase {{"--no-pty", "--listen", "tcp:0", "--port", "3"}, {}, true, true}));

// The simulator with a pty and listeners; the addresses come after the pty's
// path on stdout.
class SimNetwork : public DeviceTest {
protected:
    SimNetwork()
        : DeviceTest(TK47_SIM_PATH)
    {
    }

    // Starts with a Modbus TCP and an RTU-over-TCP listener beside the pty.
    ::testing::AssertionResult StartListening(std::vector<std::string> args)
    {
        // Port 0 lets the system pick a free port, so the tests need no fixed one; the port picked
        // is read from the address the simulator prints.
        args.insert(args.end(), {"--listen", "tcp:0", "--listen", "rtu-tcp:0", "--verbose"});
        const auto started = Start(args);
        if (!started)
            return started;
        // Start has already taken the pty's path as the first line. The addresses follow in the
        // order of the --listen flags, which the prefixes below confirm.
        m_tcpAddress = m_device->NextLine();
        m_rtuAddress = m_device->NextLine();
        if (m_tcpAddress.rfind("tcp://127.0.0.1:", 0) != 0 || m_rtuAddress.rfind("rtu+tcp://127.0.0.1:", 0) != 0)
            return ::testing::AssertionFailure() << "addresses '" << m_tcpAddress << "', '" << m_rtuAddress << "'";
        return ::testing::AssertionSuccess();
    }

    // Call StartListening first: the address is empty until then. An address without a port gives
    // 0.
    std::uint16_t TcpPort() const { return PortOfAddress(m_tcpAddress).value_or(0); }
    std::uint16_t RtuPort() const { return PortOfAddress(m_rtuAddress).value_or(0); }

    // replyLength counts the whole ADU, which has no CRC: 9 bytes for an exception, and 9 plus 2
    // for each register read, so 11 for one and 13 for two.
    static std::string AskAdu(NetEnd& end, const std::string& adu, std::size_t replyLength)
    {
        end.Send(Hex(adu));
        return Text(end.Receive(replyLength));
    }

    std::string m_tcpAddress;
    std::string m_rtuAddress;
};

TEST_F(SimNetwork, ModbusTcpAnswersUnderTheRequestsTransaction)
{
    ASSERT_TRUE(StartListening({"--res", "2=3588.18"}));
    NetEnd end(TcpPort());
    ASSERT_TRUE(end.IsOpen());
    // 00 FA is 250 and 01 F4 is 500, the second being channel 2, which --res sets.
    EXPECT_EQ(AskAdu(end, "00 05 00 00 00 06 01 03 00 28 00 02", 13), "00 05 00 00 00 07 01 03 04 00 FA 01 F4");
    // Station 0 reaches the first unit, whose own address the reply carries.
    EXPECT_EQ(AskAdu(end, "12 34 00 00 00 06 00 03 00 28 00 01", 11), "12 34 00 00 00 05 01 03 02 00 FA");
    // Register 0100 is not one the unit has: function 83 with code 02, illegal data address.
    EXPECT_EQ(AskAdu(end, "FF FF 00 00 00 06 01 03 01 00 00 01", 9), "FF FF 00 00 00 03 01 83 02");
}

TEST_F(SimNetwork, ModbusTcpCutsBackToBackAndSplitRequestsByTheirLength)
{
    ASSERT_TRUE(StartListening({}));
    NetEnd end(TcpPort());
    // Two requests in one write, for registers 0028 and 0021. Both replies, 11 bytes each, are
    // read as one run of 22, which also checks their order.
    end.Send(Hex("00 01 00 00 00 06 01 03 00 28 00 01 00 02 00 00 00 06 01 03 00 21 00 01"));
    EXPECT_EQ(Text(end.Receive(22)), "00 01 00 00 00 05 01 03 02 00 FA 00 02 00 00 00 05 01 03 02 12 67");
    // Only the header and the unit. The length field promises 6 bytes from the unit on, so 5 are
    // still to come.
    end.Send(Hex("00 03 00 00 00 06 01"));
    ASSERT_TRUE(m_device->WaitForLog("connected on"));
    end.Send(Hex("03 00 28 00 01"));
    EXPECT_EQ(Text(end.Receive(11)), "00 03 00 00 00 05 01 03 02 00 FA");
}

TEST_F(SimNetwork, ASilentBusGetsTheGatewaysOwnExceptionOverModbusTcp)
{
    ASSERT_TRUE(StartListening({}));
    NetEnd end(TcpPort());
    // No unit has station 5. Code 0B is the gateway's word for a target that did not respond.
    EXPECT_EQ(AskAdu(end, "00 09 00 00 00 06 05 03 00 28 00 01", 9), "00 09 00 00 00 03 05 83 0B");
    // A unit written another rate drops off the gateway's bus, which stays at
    // the rate it was set up for.
    EXPECT_EQ(AskAdu(end, "00 0A 00 00 00 06 01 06 00 03 00 06", 12), "00 0A 00 00 00 06 01 06 00 03 00 06");
    // The same unit as in the write above, which was still echoed; only this next request finds it
    // gone.
    EXPECT_EQ(AskAdu(end, "00 0B 00 00 00 06 01 03 00 28 00 01", 9), "00 0B 00 00 00 03 01 83 0B");
}

TEST_F(SimNetwork, GatewayFaultsOnTheModbusTcpListener)
{
    ASSERT_TRUE(StartListening({"--gateway-fault", "path-unavailable"}));
    NetEnd end(TcpPort());
    // The write of 150 (00 96) is refused with function 86 and code 0A. The pty is asked next,
    // because it reaches the units without passing through the gateway's fault.
    EXPECT_EQ(AskAdu(end, "00 04 00 00 00 06 01 06 01 F4 00 96", 9), "00 04 00 00 00 03 01 86 0A");
    // The bus never saw the write.
    EXPECT_EQ(Ask("01 03 01 F4 00 01", 7), "01 03 02 00 00");
}

// The length field spoilt, the reply's bytes as they are: the station
// register of unit 1 (station 1) under a header that promises more.
TEST_F(SimNetwork, LengthFaultsSpoilTheHeaderAlone)
{
    // The true length would be 5. The faults put 10 and 65535 there, yet no more than the 11 bytes
    // of the reply come.
    for (const auto& [fault, reply] : {std::pair {"long-length", "00 03 00 00 00 0A 01 03 02 00 01"},
                                      std::pair {"huge-length", "00 03 00 00 FF FF 01 03 02 00 01"}}) {
        ASSERT_TRUE(StartListening({"--gateway-fault", fault}));
        NetEnd end(TcpPort());
        EXPECT_EQ(AskAdu(end, "00 03 00 00 00 06 01 03 00 01 00 01", 11), reply) << fault;
        m_device.reset();
    }
}

TEST_F(SimNetwork, CloseMidReplySendsHalfAndHangsUp)
{
    ASSERT_TRUE(StartListening({"--gateway-fault", "close-mid-reply"}));
    NetEnd end(TcpPort());
    end.Send(Hex("00 01 00 00 00 06 01 03 00 28 00 01"));
    // Half of 11 bytes, rounded down, is 5. Receive asks for all 11, so a reply sent whole would
    // show here.
    EXPECT_EQ(Text(end.Receive(11)), "00 01 00 00 00");
    EXPECT_TRUE(end.WaitForClose());
}

TEST_F(SimNetwork, NoReplyFaultKeepsTheGatewaySilentToo)
{
    ASSERT_TRUE(StartListening({"--no-reply"}));
    NetEnd end(TcpPort());
    end.Send(Hex("00 01 00 00 00 06 01 03 00 28 00 01"));
    // The log line comes first: it shows that the request has been handled, so the silence checked
    // next is not just a slow start.
    EXPECT_TRUE(m_device->WaitForLog("silent: --no-reply"));
    // A short bound, since a passing test waits for all of it.
    EXPECT_TRUE(end.Receive(1, 100ms).empty());
}

TEST_F(SimNetwork, JunkOnAModbusTcpStreamClosesTheConnection)
{
    ASSERT_TRUE(StartListening({}));
    NetEnd end(TcpPort());
    // The third and fourth bytes are not zero, so this cannot be Modbus TCP. Only the connection
    // is given up: the listener takes the next one and answers it.
    end.Send(Hex("41 54 0D 0A 4F 4B"));
    EXPECT_TRUE(end.WaitForClose());
    NetEnd next(TcpPort());
    EXPECT_EQ(AskAdu(next, "00 01 00 00 00 06 01 03 00 28 00 01", 11), "00 01 00 00 00 05 01 03 02 00 FA");
}

TEST_F(SimNetwork, RtuOverTcpCarriesTheFramesAsTheyAre)
{
    ASSERT_TRUE(StartListening({"--station", "1,2", "--garbage", "0"}));
    NetEnd end(RtuPort());
    ASSERT_TRUE(end.IsOpen());
    end.Send(Request("02 03 00 28 00 01"));
    EXPECT_EQ(ReplyBody(end.Receive(7)), "02 03 02 00 FA");
    // No gateway exception here: a transparent server passes the silence on.
    end.Send(Request("05 03 00 28 00 01"));
    end.Send(Request("01 03 00 21 00 01"));
    EXPECT_EQ(ReplyBody(end.Receive(7)), "01 03 02 12 67");
}

TEST_F(SimNetwork, RtuOverTcpFaultsSpoilTheStreamAsTheyWouldTheLine)
{
    ASSERT_TRUE(StartListening({"--bad-crc"}));
    NetEnd end(RtuPort());
    end.Send(Request("01 03 00 28 00 01"));
    // The good CRC is 38 07; the fault turns over the bits of its last byte, and 07 becomes F8.
    // ReplyBody shows all the bytes behind its "bad CRC: ".
    EXPECT_EQ(ReplyBody(end.Receive(7)), "bad CRC: 01 03 02 00 FA 38 F8");
}

TEST_F(SimNetwork, ThePtyAndEveryConnectionReachTheSameUnits)
{
    ASSERT_TRUE(StartListening({}));
    NetEnd first(TcpPort());
    NetEnd second(TcpPort());
    NetEnd rtu(RtuPort());
    // One connection writes 150 and another reads it back, then the RTU connection writes the
    // register after it. The pty reads both at the end, which holds only if they all share one set
    // of units.
    EXPECT_EQ(AskAdu(first, "00 01 00 00 00 06 01 06 01 F4 00 96", 12), "00 01 00 00 00 06 01 06 01 F4 00 96");
    EXPECT_EQ(AskAdu(second, "00 01 00 00 00 06 01 03 01 F4 00 01", 11), "00 01 00 00 00 05 01 03 02 00 96");
    rtu.Send(Request("01 06 01 F5 FF 6A"));
    EXPECT_EQ(ReplyBody(rtu.Receive(8)), "01 06 01 F5 FF 6A");
    EXPECT_EQ(Ask("01 03 01 F4 00 02", 9), "01 03 04 00 96 FF 6A");
}

TEST_F(SimNetwork, AClosedConnectionLeavesTheOthersServed)
{
    ASSERT_TRUE(StartListening({}));
    NetEnd staying(TcpPort());
    {
        NetEnd leaving(TcpPort());
        // Sent and gone before the reply is read.
        leaving.Send(Hex("00 01 00 00 00 06 01 03 00 28 00 01"));
    }
    // Waits until the simulator has noticed the close, so that the request below really comes
    // after it.
    ASSERT_TRUE(m_device->WaitForLog("connection closed"));
    EXPECT_EQ(AskAdu(staying, "00 02 00 00 00 06 01 03 00 28 00 01", 11), "00 02 00 00 00 05 01 03 02 00 FA");
}

TEST_F(SimNetwork, WithoutThePtyTheFirstLineIsTheListenersAddress)
{
    // Start is not used, because it would open the first line as a pty. SlavePath holds the
    // listener's address here, and m_line stays empty, so Ask cannot be called.
    m_device.emplace(TK47_SIM_PATH, std::vector<std::string> {"--no-pty", "--listen", "tcp:0"}, m_home.Path());
    const auto port = PortOfAddress(m_device->SlavePath());
    ASSERT_TRUE(port.has_value()) << m_device->SlavePath();
    EXPECT_EQ(m_device->SlavePath().rfind("tcp://", 0), 0U);
    NetEnd end(*port);
    EXPECT_EQ(AskAdu(end, "00 01 00 00 00 06 01 03 00 28 00 01", 11), "00 01 00 00 00 05 01 03 02 00 FA");
}

// mbpoll, a generic Modbus TCP master, reads the listener: our ADUs are the
// ones the world speaks, not only the ones our own tool expects.
TEST_F(SimNetwork, MbpollReadsTheModbusTcpListener)
{
    const char* mbpoll = "/usr/bin/mbpoll";
    if (access(mbpoll, X_OK) != 0)
        GTEST_SKIP() << "mbpoll is not installed (scripts/install-deps.sh --with-tests)";
    ASSERT_TRUE(StartListening({"--res", "2=3588.18"}));
    // mbpoll counts registers from 1, so -r 41 is register 40, the 0028 of the other tests.
    const SpawnedChild child = SpawnChild(mbpoll,
        {"-m", "tcp", "-a", "1", "-r", "41", "-c", "2", "-t", "4", "-1", "-p", std::to_string(TcpPort()), "127.0.0.1"},
        m_home.Path());
    ASSERT_GT(child.pid, 0);
    std::string out;
    char chunk[512];
    // Read to the end of file before waitpid: a child with more output than the pipe holds would
    // otherwise block and never exit.
    for (ssize_t count = 0; (count = read(child.out, chunk, sizeof chunk)) > 0;)
        out.append(chunk, static_cast<std::size_t>(count));
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.out);
    close(child.err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // The same 250 and 500 that the first test of this listener reads as 00 FA and 01 F4.
    EXPECT_NE(out.find("[41]: \t250"), std::string::npos) << out;
    EXPECT_NE(out.find("[42]: \t500"), std::string::npos) << out;
}

} // namespace
