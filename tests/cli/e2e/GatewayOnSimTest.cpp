// tk47m through network gateways, end to end: the simulator's own Modbus TCP
// and RTU-over-TCP listeners, and socat joining a TCP port to the
// simulator's pty as a transparent serial server would.
#include "cli/e2e/CliOnPty.h"

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

namespace {

// The simulator with both listeners beside its pty.
class GatewayOnSim : public CliOnPty {
protected:
    ::testing::AssertionResult StartGateways(std::vector<std::string> args)
    {
        // Port 0 lets the system choose a free port for each listener, so that runs side by side
        // do not collide. The real addresses are known only once the simulator prints them.
        args.insert(args.end(), {"--listen", "tcp:0", "--listen", "rtu-tcp:0"});
        m_pty = StartSim(args);
        if (m_pty.empty())
            return ::testing::AssertionFailure() << "the simulator did not come up";
        // The pty path was the first line and StartSim has taken it; the two addresses follow in
        // the order of the --listen options. Device(0) makes this the first simulator a test may
        // start.
        m_tcp = Device(0).NextLine();
        m_rtu = Device(0).NextLine();
        // The schemes are checked so that a missing or swapped line fails here and not later as a
        // puzzling tool error.
        if (m_tcp.rfind("tcp://", 0) != 0 || m_rtu.rfind("rtu+tcp://", 0) != 0)
            return ::testing::AssertionFailure() << "addresses '" << m_tcp << "' and '" << m_rtu << "'";
        return ::testing::AssertionSuccess();
    }

    // The direct way to the simulated units, past both gateways; tests use it to check what a
    // gateway did.
    std::string m_pty;
    // The address of the Modbus TCP listener, in the form --port takes.
    std::string m_tcp;
    // The address of the listener that carries RTU frames, CRC included, over TCP.
    std::string m_rtu;
};

TEST_F(GatewayOnSim, BothTransportsReadWhatThePtyReads)
{
    ASSERT_TRUE(StartGateways({"--res", "2=3588.18", "--open", "4"}));
    // The reference: each gateway has to give the same text for read all, byte for byte.
    const ToolResult direct = ToolOn(m_pty, {"--json", "read", "all"});
    ASSERT_EQ(direct.exitCode, 0) << Describe(direct);
    for (const std::string& gateway : {m_tcp, m_rtu}) {
        const ToolResult result = ToolOn(gateway, {"--json", "read", "temperatures", "station"});
        ASSERT_EQ(result.exitCode, 0) << gateway << '\n' << Describe(result);
        // Channel 2 shows 50 for the resistance given with --res, and the open channel 4 is null
        // and not a number.
        EXPECT_EQ(result.out, "{\"station\":1,\"temperatures\":[25,50,25,null,25,25,25,25]}\n") << gateway;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ToolOn(gateway, {"--json", "read", "all"}).out, direct.out) << gateway;
    }
}

TEST_F(GatewayOnSim, WritesGoThroughAndVerify)
{
    ASSERT_TRUE(StartGateways({}));
    const ToolResult offset = ToolOn(m_tcp, {"write", "offset", "1=1.5"});
    EXPECT_EQ(offset.exitCode, 0) << Describe(offset);
    EXPECT_EQ(offset.out, "offsets CH1: 0 -> 1.5 °C, verified\n");
    const ToolResult bvalue = ToolOn(m_rtu, {"write", "bvalue", "2=3435"});
    EXPECT_EQ(bvalue.exitCode, 0) << Describe(bvalue);
    // The station is changed last, since the unit answers at 7 from here on and each later command
    // needs --station 7.
    const ToolResult station = ToolOn(m_tcp, {"write", "station", "7"});
    EXPECT_EQ(station.exitCode, 0) << Describe(station);
    const ToolResult back = ToolOn(m_pty, {"--station", "7", "--json", "read", "offsets", "bvalues"});
    // Both writes show in one direct read: CH1's offset went through the Modbus TCP listener,
    // CH2's B value through the other.
    EXPECT_EQ(back.out, "{\"bvalues\":[3950,3435,3950,3950,3950,3950,3950,3950],"
                        "\"offsets\":[1.5,0,0,0,0,0,0,0]}\n")
        << Describe(back);
}

// The unit takes the new rate; the gateway's bus stays at its own, so the
// note says what to set, and the gateway then answers for the lost unit.
TEST_F(GatewayOnSim, AScanThroughAGatewayLeavesTheBusRateToTheGateway)
{
    // The tool talks to the gateway, not the bus: 9600 8N1 would be its own
    // settings passed off as the gateway's.
    ASSERT_TRUE(StartGateways({}));
    // Both transports, because neither tells the tool how the bus behind it is set.
    for (const std::string& gateway : {m_tcp, m_rtu}) {
        const ToolResult json = ToolOn(gateway, {"--json", "scan", "--stations", "1"});
        ASSERT_EQ(json.exitCode, 0) << gateway << '\n' << Describe(json);
        // The line settings are null here, whereas the unit's own ID is known and given.
        EXPECT_EQ(json.out, "{\"baud\":null,\"hardware_id\":4711,\"parity\":null,\"station\":1,\"stopbits\":null,"
                            "\"verdict\":\"unit\"}\n")
            << gateway;
        const ToolResult text = ToolOn(gateway, {"scan", "--stations", "1"});
        ASSERT_EQ(text.exitCode, 0) << gateway << '\n' << Describe(text);
        EXPECT_EQ(text.Lines().front(), "station 1: the gateway's line, hardware ID 4711") << gateway;
    }
}

TEST_F(GatewayOnSim, ARateWrittenThroughAGatewayIsNotedForTheGatewayToFollow)
{
    ASSERT_TRUE(StartGateways({}));
    const ToolResult write = ToolOn(m_tcp, {"write", "baud", "19200"});
    ASSERT_EQ(write.exitCode, 0) << Describe(write);
    // The whole of stderr is compared, so the note has to be the only thing said. The write still
    // counts as a success, although it could not be read back.
    EXPECT_EQ(write.err, "tk47m: note: " + m_tcp + ": the unit's rate is now 19200 on its bus; set the gateway's "
                             "serial rate to 19200 before the next command (not read back: tk47m cannot follow the unit "
                             "through the gateway)\n");
    // The unit now listens at 19200 and the gateway's bus does not, so the gateway answers in its
    // place. An exception is a reply, hence 3 and not the 2 of silence.
    const ToolResult lost = ToolOn(m_tcp, {"read", "station"});
    EXPECT_EQ(lost.exitCode, 3) << Describe(lost);
    EXPECT_NE(lost.err.find("exception 0B (gateway target device failed to respond)"), std::string::npos) << lost.err;
    // Read on the pty at the new rate, which shows that the unit did take it.
    const ToolResult there = ToolOn(m_pty, {"--baud", "19200", "--json", "read", "baud"});
    EXPECT_EQ(there.out, "{\"baud\":19200}\n") << Describe(there);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args; // "TCP" and "RTU" stand for the listeners' addresses
    int exitCode;
    const char* err; // part of the one line on stderr
};

void PrintTo(const RefusalCase& row, std::ostream* out)
{
    *out << row.name;
}

class GatewayRefusals : public GatewayOnSim, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(GatewayRefusals, EndInOneClearLine)
{
    ASSERT_TRUE(StartGateways({}));
    // The listeners' ports exist only once the simulator runs, while the table is built before the
    // tests start. The parameter is const, so the addresses are put into a copy.
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg == "TCP")
            arg = m_tcp;
        if (arg == "RTU")
            arg = m_rtu;
    }
    const ToolResult result = Tool(args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << Describe(result);
    // A refusal leaves stdout empty, so a script cannot take it for a value.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().err), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// The absent station 5 ends differently on the two transports: the Modbus TCP gateway answers for
// it with exception 0B, code 3, while over RTU nothing comes back and the timeout gives 2. The
// rows with code 1 are refused for their arguments, and the last one is a connection that the
// system turns down.
INSTANTIATE_TEST_SUITE_P(Gateways, GatewayRefusals,
    ::testing::Values(
        RefusalCase {"Detect", {"--port", "TCP", "detect"}, 1, "detect probes serial ports only"},
        RefusalCase {"DetectListingAGateway", {"detect", "--ports", "RTU"}, 1, "detect probes serial ports only"},
        RefusalCase {"Baud", {"--port", "TCP", "--baud", "19200", "read", "station"}, 1, "--baud is for a serial port only"},
        RefusalCase {"Parity", {"--port", "RTU", "--parity", "even", "read", "station"}, 1, "--parity is for a serial port only"},
        RefusalCase {"BadAddress", {"--port", "rtu+tcp://127.0.0.1", "read", "station"}, 1, "port must be given"},
        RefusalCase {"AbsentUnitThroughModbusTcp", {"--port", "TCP", "--station", "5", "read", "station"}, 3,
            "exception 0B (gateway target device failed to respond)"},
        RefusalCase {"AbsentUnitThroughRtu", {"--port", "RTU", "--station", "5", "--timeout", "100", "read", "station"}, 2,
            "no reply within 100 ms"},
        RefusalCase {"Refused", {"--port", "tcp://127.0.0.1:1", "read", "station"}, 5,
            "tcp://127.0.0.1:1: cannot open: connection refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// The faults a network brings, each ending in one line and the exit code
// for its kind, never a hang (the tool's run is bounded). The line names the
// request as it last went: over Modbus TCP the ADU of the last attempt's
// transaction, without a CRC; over RTU over TCP the RTU frame.
struct FaultCase {
    const char* name;
    std::vector<std::string> simArgs;
    const char* listen; // "tcp" or "rtu-tcp"
    int exitCode;
    // The request's bytes as they stand between the brackets of the error line.
    const char* sent;
    // The rest of the line after the brackets, complete and not just a part of it.
    const char* err;
};

void PrintTo(const FaultCase& row, std::ostream* out)
{
    *out << row.name;
}

// Built on CliOnPty and not on GatewayOnSim, because each case runs one listener and no pty.
class NetworkFaults : public CliOnPty, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(NetworkFaults, ReachTheUserAsOneClearLine)
{
    // With --no-pty the first line the simulator prints is the listener's address, so that is what
    // StartSim returns. Port 0 again leaves the choice to the system.
    std::vector<std::string> args {"--no-pty", "--listen", std::string(GetParam().listen) + ":0"};
    args.insert(args.end(), GetParam().simArgs.begin(), GetParam().simArgs.end());
    const std::string address = StartSim(args);
    ASSERT_FALSE(address.empty());
    const ToolResult result = ToolOn(address, {"--timeout", "200", "read", "station"});
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << Describe(result);
    EXPECT_EQ(result.out, "");
    // Equality, not a search: the address, the station, the request's bytes and the cause all have
    // to match, and nothing may follow.
    EXPECT_EQ(result.err, "tk47m: " + address + " station 1: read station [" + GetParam().sent + "]: " + GetParam().err
                              + "\n");
}

// Station 1's station register: 01 03 00 01 00 01, its CRC D5 CA.
constexpr const char* kFirstAdu = "00 01 00 00 00 06 01 03 00 01 00 01";
// A retry is a new transaction, so only the first two bytes change, from 00 01 to 00 02. The
// length 00 06 counts the unit identifier 01 and the five bytes 03 00 01 00 01.
constexpr const char* kSecondAdu = "00 02 00 00 00 06 01 03 00 01 00 01";

// The request shown tells whether the tool tried again. A closed connection or an exception ends
// the run at the first ADU; silence or a reply that does not fit is retried, so the second ADU
// stands there. The true length of the reply is 5, its unit identifier and four more bytes: with
// 00 0A the tool waits in vain for 10, and FF FF, 65535, is above the limit of 254. A reply from
// the wrong unit is shown as an RTU frame with a CRC.
INSTANTIATE_TEST_SUITE_P(Gateways, NetworkFaults,
    ::testing::Values(
        FaultCase {"AcceptsAndNeverAnswers", {"--no-reply"}, "tcp", 2, kSecondAdu, "no reply within 200 ms (2 attempts)"},
        FaultCase {"SerialServerNeverAnswers", {"--no-reply"}, "rtu-tcp", 2, "01 03 00 01 00 01 D5 CA",
            "no reply within 200 ms (2 attempts)"},
        FaultCase {"ClosesMidReply", {"--gateway-fault", "close-mid-reply"}, "tcp", 5, kFirstAdu,
            "the port failed: the gateway closed the connection"},
        FaultCase {"WrongTransaction", {"--gateway-fault", "wrong-transaction"}, "tcp", 2, kSecondAdu,
            "no valid reply within 200 ms (2 attempts), last: reply to another transaction (3, the request's 2) "
            "[00 03 00 00 00 05 01 03 02 00 01]"},
        FaultCase {"LengthTooLarge", {"--gateway-fault", "long-length"}, "tcp", 2, kSecondAdu,
            "no valid reply within 200 ms (2 attempts), last: incomplete reply: its MBAP length is 10, 5 bytes came "
            "[00 02 00 00 00 0A 01 03 02 00 01]"},
        FaultCase {"LengthNoAduHas", {"--gateway-fault", "huge-length"}, "tcp", 2, kSecondAdu,
            "no valid reply within 200 ms (2 attempts), last: incomplete reply: its MBAP length is 65535 (Modbus TCP "
            "allows 254 at most), 5 bytes came [00 02 00 00 FF FF 01 03 02 00 01]"},
        FaultCase {"WrongUnit", {"--gateway-fault", "wrong-unit"}, "tcp", 2, kSecondAdu,
            "no valid reply within 200 ms (2 attempts), last: other station [02 03 02 00 01 3D 84]"},
        FaultCase {"PathUnavailable", {"--gateway-fault", "path-unavailable"}, "tcp", 3, kFirstAdu,
            "exception 0A (gateway path unavailable)"},
        FaultCase {"TargetFailedToRespond", {"--station", "5"}, "tcp", 3, kFirstAdu,
            "exception 0B (gateway target device failed to respond)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GatewayOnSim, ADroppedConnectionIsAPortThatWentAway)
{
    // The simulator ends after one request, and two values are asked for, so that the tool still
    // has something to request when the connection is gone. StartGateways is not used, as there is
    // no pty.
    m_tcp = StartSim({"--no-pty", "--listen", "tcp:0", "--exit-after", "1"});
    ASSERT_EQ(m_tcp.rfind("tcp://", 0), 0U) << m_tcp;
    const ToolResult result = ToolOn(m_tcp, {"read", "station", "temperatures"});
    EXPECT_EQ(result.exitCode, 5) << Describe(result);
    // The loss is reported once, not again for each value that was still to be read.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// A free loopback port for socat: the system picks it, the test lets it go.
std::uint16_t FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so sin_port is 0, which asks bind for any free port.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname runs only after a successful bind and puts the chosen port into address. If
    // socket failed, bind fails on the bad descriptor too.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // socat could not bind the port while this socket held it.
    close(fd);
    // The port is in network byte order and has to be turned round; 0 says that none was found.
    return bound ? ntohs(address.sin_port) : 0;
}

// Waits for socat's "listening on" notice (-d -d) on its stderr.
bool WaitForListening(int err)
{
    // Kept across reads, because the notice may arrive in pieces or behind other lines.
    std::string log;
    // Set once before the loop, so that other output from socat cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (log.find("listening on") == std::string::npos) {
        pollfd wait {err, POLLIN, 0};
        // Zero is the time running out and a negative value an error; either way socat is not
        // known to be ready.
        if (poll(&wait, 1, MillisecondsLeft(deadline)) <= 0)
            return false;
        char chunk[512];
        const ssize_t count = read(err, chunk, sizeof chunk);
        // Zero is the end of the stream: socat has closed its stderr, as it does on exit, and no
        // notice will come.
        if (count <= 0)
            return false;
        log.append(chunk, static_cast<std::size_t>(count));
    }
    return true;
}

// socat as the transparent serial server: the connection gets the pty, set
// raw at 9600 8N1, and the bytes pass both ways untouched. One connection,
// so that no second copy of socat reads the pty at the same time.
TEST_F(GatewayOnSim, RtuOverTcpThroughSocatToThePty)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh --with-tests)";
    ASSERT_TRUE(StartGateways({"--res", "2=3588.18"}));
    const std::uint16_t port = FreePort();
    // The address is bound to loopback only. -d -d raises socat's log level far enough for the
    // notice that WaitForListening looks for.
    const SpawnedChild socat = SpawnChild("/usr/bin/socat",
        {"-d", "-d", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
         "FILE:" + m_pty + ",raw,echo=0,b9600,cs8,parenb=0,cstopb=0"},
        Home());
    // It has to hold before the kill below: a pid of 0 or -1 would send the signal to a whole
    // group of processes or to all that may be signalled.
    ASSERT_GT(socat.pid, 0);
    // Kept in a variable and asserted only after the clean-up, since a fatal assertion here would
    // leave socat running and its pipes open.
    const bool up = WaitForListening(socat.err);
    const ToolResult write = up ? ToolOn("rtu+tcp://127.0.0.1:" + std::to_string(port), {"write", "offset", "3=-0.5"})
                                : ToolResult {};
    kill(socat.pid, SIGTERM);
    // Collects the child and makes sure it is gone, so that the direct read below has the pty to
    // itself.
    waitpid(socat.pid, nullptr, 0);
    close(socat.out);
    close(socat.err);
    // Comes before the checks on write, which is an empty result when socat did not come up.
    ASSERT_TRUE(up) << "socat did not listen on " << port;
    EXPECT_EQ(write.exitCode, 0) << Describe(write);
    EXPECT_EQ(write.out, "offsets CH3: 0 -> -0.5 °C, verified\n");
    const ToolResult read = ToolOn(m_pty, {"--json", "read", "fine-temperatures"});
    // Channel 3 reads 25 - 0.5 = 24.5, so the offset reached the unit through socat; channel 2
    // still shows the 50 set by --res.
    EXPECT_EQ(read.out, "{\"fine_temperatures\":[25,50,24.5,25,25,25,25,25]}\n") << Describe(read);
}

} // namespace
