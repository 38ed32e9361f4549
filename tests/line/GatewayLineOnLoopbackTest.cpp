#include "line/BlockingLine.h"
#include "line/GatewayTransport.h"
#include "support/QtApplicationSuite.h"

#include "protocol/FrameCodec.h"


#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Generous: only a broken line gets near it.
constexpr auto kBound = 5s;
// How long a reply that is not coming is waited for: it ends each row's
// reading, so a shorter one only makes the test quicker, never luckier.
constexpr auto kSilence = 300ms;

ByteFrame Hex(const std::string& text)
{
    return text.empty() ? ByteFrame {} : HexTextToBytes(text, " ").value();
}

// The gateway's side: a plain loopback socket. The kernel completes the
// connection from its backlog, so the line under test connects before the
// test accepts, all on one thread.
class GatewayLineOnLoopback : public QtApplicationSuite {
protected:
    void SetUp() override
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(m_listener, 4), 0);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }

    void TearDown() override
    {
        m_line.Close();
        if (m_client >= 0)
            close(m_client);
        close(m_listener);
    }

    QString Address(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(m_port); }

    bool OpenAndAccept(const char* scheme)
    {
        if (!m_line.Open(Address(scheme), LineSettings {}))
            return false;
        pollfd wait {m_listener, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) != 1)
            return false;
        m_client = accept(m_listener, nullptr, nullptr);
        return m_client >= 0;
    }

    // What the line sent, as the gateway receives it.
    std::string Received(std::size_t count)
    {
        ByteFrame bytes;
        while (bytes.size() < count) {
            pollfd wait {m_client, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())) != 1)
                break;
            std::uint8_t chunk[512];
            const ssize_t got = recv(m_client, chunk, count - bytes.size(), 0);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return BytesToHexText(bytes);
    }

    void Answer(const std::string& hex) const
    {
        const ByteFrame bytes = Hex(hex);
        ASSERT_EQ(send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    // Everything the line hands up until it stays quiet for kSilence.
    std::string ReadAll()
    {
        ByteFrame all;
        for (ByteFrame got = m_line.Read(std::chrono::steady_clock::now() + kSilence); !got.empty();
             got = m_line.Read(std::chrono::steady_clock::now() + kSilence))
            all.insert(all.end(), got.begin(), got.end());
        return BytesToHexText(all);
    }

    BlockingLine m_line {std::make_unique<GatewayTransport>(std::chrono::milliseconds(kBound))};
    int m_listener = -1;
    int m_client = -1;
    std::uint16_t m_port = 0;
};

// The faults a gateway brings, each with what the engine gets to see.
struct GatewayCase {
    const char* name;
    const char* scheme;
    std::vector<const char*> answers; // sent one after another
    bool closeAfter;
    const char* handedUp;             // what Read gives the engine
    bool broken;
    int late;
};

void PrintTo(const GatewayCase& row, std::ostream* out)
{
    *out << row.name;
}

class GatewayFaults : public GatewayLineOnLoopback, public ::testing::WithParamInterface<GatewayCase> {};

TEST_P(GatewayFaults, ReachTheEngineAsRtuFramesOrAsSilence)
{
    const GatewayCase& row = GetParam();
    ASSERT_TRUE(OpenAndAccept(row.scheme)) << m_line.ErrorText().toStdString();
    ASSERT_TRUE(m_line.Write(Hex("01 03 00 28 00 01 04 02")));
    const bool modbusTcp = std::string(row.scheme) == "tcp";
    EXPECT_EQ(Received(modbusTcp ? 12 : 8), modbusTcp ? "00 01 00 00 00 06 01 03 00 28 00 01" : "01 03 00 28 00 01 04 02");
    for (const char* answer : row.answers)
        Answer(answer);
    if (row.closeAfter) {
        close(m_client);
        m_client = -1;
    }
    EXPECT_EQ(ReadAll(), row.handedUp);
    EXPECT_EQ(m_line.Broken(), row.broken);
    if (row.broken) {
        EXPECT_EQ(m_line.ErrorText(), QStringLiteral("the gateway closed the connection"));
    }
    EXPECT_EQ(m_line.LateReplies(), row.late);
}

INSTANTIATE_TEST_SUITE_P(GatewayLine, GatewayFaults,
    ::testing::Values(
        GatewayCase {"Answer", "tcp", {"00 01 00 00 00 05 01 03 02 00 FA"}, false, "01 03 02 00 FA 38 07", false, 0},
        GatewayCase {"AnswerInPieces", "tcp", {"00 01 00", "00 00 05 01 03", "02 00 FA"}, false, "01 03 02 00 FA 38 07", false, 0},
        GatewayCase {"OtherTransactionDroppedAsLate", "tcp",
            {"00 00 00 00 00 05 01 03 02 01 00", "00 01 00 00 00 05 01 03 02 00 FA"}, false, "01 03 02 00 FA 38 07", false, 1},
        GatewayCase {"OnlyALateReply", "tcp", {"00 07 00 00 00 05 01 03 02 00 FA"}, false, "", false, 1},
        // The station byte carries the unit: the reply check refuses it there.
        GatewayCase {"OtherUnitPassedOn", "tcp", {"00 01 00 00 00 05 02 03 02 00 FA"}, false, "02 03 02 00 FA 7C 07", false, 0},
        GatewayCase {"GatewayPathUnavailable", "tcp", {"00 01 00 00 00 03 01 83 0A"}, false, "01 83 0A C1 37", false, 0},
        GatewayCase {"GatewayTargetFailed", "tcp", {"00 01 00 00 00 03 01 83 0B"}, false, "01 83 0B 00 F7", false, 0},
        GatewayCase {"NeverAnswers", "tcp", {}, false, "", false, 0},
        GatewayCase {"ClosesMidReply", "tcp", {"00 01 00 00 00 05 01 03"}, true, "", true, 0},
        GatewayCase {"NotModbusTcp", "tcp", {"41 54 0D 0A 4F 4B"}, false, "", false, 0},
        GatewayCase {"RtuPassesAsItIs", "rtu+tcp", {"01 03 02", "00 FA 38 07"}, false, "01 03 02 00 FA 38 07", false, 0},
        GatewayCase {"RtuClosesMidReply", "rtu+tcp", {"01 03 02"}, true, "01 03 02", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GatewayLineOnLoopback, EveryRequestGoesOutUnderANewTransaction)
{
    ASSERT_TRUE(OpenAndAccept("tcp"));
    ASSERT_TRUE(m_line.Write(Hex("01 03 00 28 00 01 04 02")));
    ASSERT_TRUE(m_line.Write(Hex("01 06 01 F4 00 32 48 11")));
    EXPECT_EQ(Received(24), "00 01 00 00 00 06 01 03 00 28 00 01 00 02 00 00 00 06 01 06 01 F4 00 32");
    // The first request's answer, now late, is dropped; the second's is taken.
    Answer("00 01 00 00 00 05 01 03 02 00 FA 00 02 00 00 00 06 01 06 01 F4 00 32");
    EXPECT_EQ(ReadAll(), "01 06 01 F4 00 32 48 11");
    EXPECT_EQ(m_line.LateReplies(), 1);
}

// Qt reports a blocking wait that ends at its deadline as a socket error:
// the connection is as good as before, for the next request and its answer.
TEST_F(GatewayLineOnLoopback, AWaitThatEndsAtItsDeadlineLeavesTheConnectionUp)
{
    ASSERT_TRUE(OpenAndAccept("tcp"));
    EXPECT_TRUE(m_line.Read(std::chrono::steady_clock::now() + 20ms).empty());
    EXPECT_TRUE(m_line.Read(std::chrono::steady_clock::now() - 1s).empty());
    EXPECT_FALSE(m_line.Broken());
    ASSERT_TRUE(m_line.Write(Hex("01 03 00 28 00 01 04 02"))) << m_line.ErrorText().toStdString();
    EXPECT_EQ(Received(12), "00 01 00 00 00 06 01 03 00 28 00 01");
    Answer("00 01 00 00 00 05 01 03 02 00 FA");
    EXPECT_EQ(ReadAll(), "01 03 02 00 FA 38 07");
}

TEST_F(GatewayLineOnLoopback, RefusesAFrameThatIsNoModbusRequest)
{
    ASSERT_TRUE(OpenAndAccept("tcp"));
    EXPECT_FALSE(m_line.Write(Hex("01 03 00 28 00 01 04 03")));
    EXPECT_FALSE(m_line.ErrorText().isEmpty());
}

TEST_F(GatewayLineOnLoopback, TheBusModeIsTheGatewaysOwn)
{
    ASSERT_TRUE(OpenAndAccept("rtu+tcp"));
    EXPECT_TRUE(m_line.Configure(LineSettings {}));
    EXPECT_FALSE(m_line.Configure(LineSettings {19200, Parity::None, StopBits::One}));
    EXPECT_TRUE(m_line.ErrorText().contains(QStringLiteral("gateway's own setting")));
}

TEST_F(GatewayLineOnLoopback, ARefusedConnectionSaysSo)
{
    close(m_listener);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_FALSE(m_line.Open(Address("tcp"), LineSettings {}));
    EXPECT_EQ(m_line.ErrorText(), QStringLiteral("connection refused"));
    EXPECT_EQ(m_line.OpenFailureCause(), OpenFailure::ConnectionRefused);
}

// A gateway whose accept queue is full drops the connect's SYN, as a slow
// or overloaded one does: the connect time-out ends the wait.
TEST_F(GatewayLineOnLoopback, ASlowConnectEndsAtTheConnectTimeout)
{
    close(m_listener);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(m_listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const int started = connect(fillers.back(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        EXPECT_TRUE(started == 0 || errno == EINPROGRESS) << std::strerror(errno);
    }
    BlockingLine line(std::make_unique<GatewayTransport>(200ms));
    EXPECT_FALSE(line.Open(Address("tcp"), LineSettings {}));
    EXPECT_EQ(line.ErrorText(), QStringLiteral("no connection within 0.2 s (--connect-timeout)"));
    EXPECT_EQ(line.OpenFailureCause(), OpenFailure::ConnectTimeout);
    for (const int fd : fillers)
        close(fd);
}

// Names and IPv6 reach the gateway too: "localhost" by the system's
// resolver, whichever of its addresses answers, and [::1] directly.
TEST_F(GatewayLineOnLoopback, ANameFindsTheGateway)
{
    const QString address = QStringLiteral("tcp://localhost:%1").arg(m_port);
    ASSERT_TRUE(m_line.Open(address, LineSettings {})) << m_line.ErrorText().toStdString();
    pollfd wait {m_listener, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 5000), 1);
    m_client = accept(m_listener, nullptr, nullptr);
    ASSERT_TRUE(m_line.Write(Hex("01 03 00 28 00 01 04 02")));
    EXPECT_EQ(Received(12), "00 01 00 00 00 06 01 03 00 28 00 01");
}

TEST_F(GatewayLineOnLoopback, ABracketedIpv6AddressConnects)
{
    const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound =
        listener >= 0 && bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Everything done before any check, so that the socket is closed on every way out.
    bool listening = false;
    bool named = false;
    bool opened = false;
    QString error;
    if (bound) {
        listening = listen(listener, 1) == 0;
        socklen_t length = sizeof address;
        named = listening && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (named) {
            BlockingLine line(std::make_unique<GatewayTransport>(5s));
            opened = line.Open(QStringLiteral("rtu+tcp://[::1]:%1").arg(ntohs(address.sin6_port)), LineSettings {});
            error = line.ErrorText();
            line.Close();
        }
    }
    if (listener >= 0)
        close(listener);
    if (!bound)
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(listening);
    ASSERT_TRUE(named);
    EXPECT_TRUE(opened) << error.toStdString();
}

} // namespace
