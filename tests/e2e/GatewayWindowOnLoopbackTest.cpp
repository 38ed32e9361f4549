// The real window reaching units through gateways: a port map entry holding
// tcp://... or rtu+tcp://..., the simulator's own listeners or pymodbus's
// Modbus TCP server behind it, and loopback sockets for the connections that
// never come up. Whatever the
// gateway does, the window keeps running and says so in one line.
#include "ConsoleOnPty.h"
#include "ModbusText.h"

#include "serial/cComm.h"
#include "support/QtDriving.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Short, so that a connect that never comes up fails soon; the waits below
// are bounds for a broken build, not timings.
constexpr auto kTestConnectTimeout = 400ms;

class GatewayWindow : public ConsoleOnPty {
protected:
    // COM1's entry: a one-line file holding the address.
    void MapCom1(const QString& address)
    {
        const QString ports = m_config.path() + QStringLiteral("/tk47m-console/ports");
        ASSERT_TRUE(QDir().mkpath(ports));
        QFile entry(ports + QStringLiteral("/com1"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write((address + QStringLiteral("\n")).toUtf8());
    }

    // The window in the advanced view with COM1 mapped to the address, on a
    // library whose connect time-out is short.
    ::testing::AssertionResult StartWindowOn(const QString& address)
    {
        MapCom1(address);
        m_library = std::make_unique<QtSerialLibrary>(PortMap(), kTestConnectTimeout);
        if (auto started = StartWindow(); !started)
            return started;
        m_window->SetAdvancedView(true);
        return ::testing::AssertionSuccess();
    }

    // The simulator with only a listener of this kind ("tcp", "rtu-tcp"),
    // COM1 mapped to it, the window open on it, station 1 in Slaveaddr.
    ::testing::AssertionResult StartOnGateway(const char* kind, QStringList args)
    {
        args << QStringLiteral("--no-pty") << QStringLiteral("--listen") << QString::fromUtf8(kind) + QStringLiteral(":0");
        if (auto started = StartSimulator(args); !started)
            return started;
        m_address = Device().SlavePath();
        if (!IsNetworkAddress(m_address))
            return ::testing::AssertionFailure() << "the simulator named " << m_address.toStdString();
        if (auto started = StartWindowOn(m_address); !started)
            return started;
        Type("Slaveaddr", QStringLiteral("1"));
        return OpenPort(QStringLiteral("COM1"), QStringLiteral("9600"));
    }

    static bool IsNetworkAddress(const QString& text)
    {
        return text.startsWith(QStringLiteral("tcp://127.0.0.1:")) || text.startsWith(QStringLiteral("rtu+tcp://127.0.0.1:"));
    }

    // The monitor from the last "发送: " on, blank lines left out.
    QStringList SinceLastSend() const
    {
        QStringList lines = MonitorLines();
        lines = lines.mid(lines.lastIndexOf(QStringLiteral("发送: ")));
        lines.removeAll(QString());
        return lines;
    }

    QString m_address;
};

class BothKinds : public GatewayWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(BothKinds, AGatewayReadsAsTheSerialLineDoes)
{
    ASSERT_TRUE(StartOnGateway(GetParam(), {"--res", "2=3588.18"}));
    EXPECT_TRUE(MonitorLines().contains(QStringLiteral("COM1 = %1").arg(m_address))) << Trace();
    EXPECT_EQ(Control<QComboBox>("ComboPort")->toolTip(), QStringLiteral("COM1 = %1").arg(m_address));

    // The monitor shows RTU frames, CRC and all, whatever went on the wire.
    ASSERT_TRUE(ClickUntil("Command70", WithModbusCrc(QStringLiteral("01 03 02 27 10"))));
    EXPECT_EQ(SinceLastSend(), (QStringList {QStringLiteral("发送: "), WithModbusCrc(QStringLiteral("01 03 00 50 00 01")),
                                             QStringLiteral("接收: "), WithModbusCrc(QStringLiteral("01 03 02 27 10"))}))
        << Trace();
    // 3588.18 Ohm at the default B value of 3950 (10 kOhm at 25 degC) is 50 degC.
    ASSERT_TRUE(Exchange("Command9"));
    EXPECT_EQ(Shown("CH2"), QStringLiteral("50"));
    // Listing the ports at start-up reads the address and connects nowhere.
    EXPECT_EQ(Device().LogLines(QStringLiteral("connected on ")).size(), 1) << Trace();
}

INSTANTIATE_TEST_SUITE_P(Gateways, BothKinds, ::testing::Values("tcp", "rtu-tcp"),
                         [](const auto& info) { return std::string(info.param) == "tcp" ? "ModbusTcp" : "RtuOverTcp"; });

struct GatewayFaultCase {
    const char* name;
    const char* kind;
    std::vector<const char*> flags;
    const char* station;
    // The monitor from "发送: " on; a line ending in " +" gets its CRC.
    std::vector<const char*> lines;
    // The port is closed at the end (the connection went).
    bool lost;
};

void PrintTo(const GatewayFaultCase& row, std::ostream* out)
{
    *out << row.name;
}

class GatewayFaults : public GatewayWindow, public ::testing::WithParamInterface<GatewayFaultCase> {};

QString Expanded(const QString& line)
{
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    const QString head = line.startsWith(QStringLiteral("丢弃")) ? line.left(colon + 2) : QString();
    const QString tail = line.mid(head.size());
    return head + (tail.endsWith(QStringLiteral(" +")) ? WithModbusCrc(tail.chopped(2)) : tail);
}

TEST_P(GatewayFaults, TheWindowSaysWhatBecameOfTheRequestAndGoesOn)
{
    const GatewayFaultCase& row = GetParam();
    QStringList flags;
    for (const char* flag : row.flags)
        flags << QString::fromUtf8(flag);
    ASSERT_TRUE(StartOnGateway(row.kind, flags));
    Type("Slaveaddr", QString::fromUtf8(row.station));
    QStringList expected;
    for (const char* line : row.lines)
        expected << Expanded(QString::fromUtf8(line));

    ASSERT_TRUE(ClickUntil("Command70", expected.last()));
    auto* deadline = Control<QTimer>("ReplyDeadline");
    ASSERT_NE(deadline, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !deadline->isActive(); }, kReplyBoundMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(SinceLastSend(), expected) << Trace();
    EXPECT_EQ(m_window->Comm().PortOpen(), !row.lost);
    if (row.lost) {
        // As an adapter pulled out: the port closed and the operator told.
        ASSERT_EQ(m_messages.size(), 1U);
        EXPECT_EQ(m_messages.front().text, QStringLiteral("串口已断开!"));
        m_messages.clear();
        EXPECT_TRUE(Control<QWidget>("cmdOpenPort")->isEnabled());
    }
}

const GatewayFaultCase kGatewayFaults[] = {
    {"AcceptsAndNeverAnswers", "tcp", {"--no-reply"}, "1", {"发送: ", "01 03 00 50 00 01 +", "无应答"}, false},
    {"SerialServerNeverAnswers", "rtu-tcp", {"--no-reply"}, "1", {"发送: ", "01 03 00 50 00 01 +", "无应答"}, false},
    // The reply under another transaction is dropped at the edge as late.
    {"WrongTransaction", "tcp", {"--gateway-fault", "wrong-transaction"}, "1",
     {"发送: ", "01 03 00 50 00 01 +", "无应答"}, false},
    {"WrongUnit", "tcp", {"--gateway-fault", "wrong-unit"}, "1",
     {"发送: ", "01 03 00 50 00 01 +", "丢弃(站地址不符): 02 03 02 27 10 +", "无应答"}, false},
    {"PathUnavailable", "tcp", {"--gateway-fault", "path-unavailable"}, "1",
     {"发送: ", "01 03 00 50 00 01 +", "异常应答: 0A 不可用网关路径", "接收: ", "01 83 0A +"}, false},
    // No unit 5 on the bus: the gateway answers for it.
    {"TargetFailedToRespond", "tcp", {}, "5",
     {"发送: ", "05 03 00 50 00 01 +", "异常应答: 0B 网关目标设备响应失败", "接收: ", "05 83 0B +"}, false},
    {"ClosesMidReply", "tcp", {"--gateway-fault", "close-mid-reply"}, "1",
     {"发送: ", "01 03 00 50 00 01 +", "串口已断开: COM1"}, true},
};

INSTANTIATE_TEST_SUITE_P(Gateways, GatewayFaults, ::testing::ValuesIn(kGatewayFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A loopback port with a listener whose queue is full: a new connection's
// handshake is never answered, as with a gateway that is slow to accept.
class FullListener {
public:
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // A few connections that are never accepted fill the queue.
        for (int i = 0; i < 4; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (client < 0)
                return;
            m_clients.push_back(client);
            // Done or in progress: either way the handshake is the listener's.
            if (::connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno != EINPROGRESS)
                return;
        }
        m_full = true;
    }
    ~FullListener()
    {
        for (const int client : m_clients)
            ::close(client);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    std::uint16_t Port() const { return m_port; }
    bool Full() const { return m_full; }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
    bool m_full = false;
    std::vector<int> m_clients;
};

// A loopback port that nothing listens on: one the system handed out a
// moment ago and took back.
std::uint16_t ClosedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    const std::uint16_t port = server.serverPort();
    server.close();
    return port;
}

enum class Peer { Refuses, NeverAccepts };

struct ConnectCase {
    const char* name;
    Peer peer;
    const char* cause;
};

void PrintTo(const ConnectCase& row, std::ostream* out)
{
    *out << row.name;
}

class ConnectFailures : public GatewayWindow, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectFailures, OpenFailsLaterWithItsCauseAndTheWindowRunsMeanwhile)
{
    const FullListener full;
    const std::uint16_t port = GetParam().peer == Peer::Refuses ? ClosedPort() : full.Port();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(GetParam().peer == Peer::Refuses || full.Full()) << "the listener's queue was not filled";
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
    ASSERT_TRUE(StartWindowOn(address));
    auto* ports = Control<QComboBox>("ComboPort");
    ASSERT_EQ(ports->count(), 1) << "a gateway entry is a port on offer";
    ports->setCurrentIndex(0);

    // "打开" returns at once: the connect goes on while the window runs.
    ASSERT_TRUE(ClickAt("cmdOpenPort"));
    EXPECT_TRUE(m_window->Comm().PortOpen());
    const QString failed = QStringLiteral("打开失败: COM1 (%1), %2").arg(address, QString::fromUtf8(GetParam().cause));
    ASSERT_TRUE(WaitFor([&] { return MonitorCount(failed) > 0; }, kReplyBoundMs)) << Trace();
    EXPECT_FALSE(m_window->Comm().PortOpen());
    EXPECT_TRUE(Control<QWidget>("cmdOpenPort")->isEnabled());
    EXPECT_EQ(MonitorLines().filter(QStringLiteral("串口已断开")), QStringList()) << "it never was open";
}

INSTANTIATE_TEST_SUITE_P(Gateways, ConnectFailures,
                         ::testing::Values(ConnectCase {"Refused", Peer::Refuses, "连接被拒绝"},
                                           ConnectCase {"NeverAccepted", Peer::NeverAccepts, "连接超时"}),
                         [](const auto& info) { return std::string(info.param.name); });

bool PymodbusAvailable()
{
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pymodbus.server.async_io")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// A Modbus TCP peer nobody on the project wrote: its framing and its
// register table (tests/responder) are the oracle.
TEST_F(GatewayWindow, PymodbusServerIsReadThroughTheMap)
{
    if (!PymodbusAvailable())
        GTEST_SKIP() << "pymodbus is missing (scripts/install-deps.sh --with-tests)";
    const DeviceProgram server(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral(TK47_PYMODBUS_RESPONDER), QStringLiteral("--tcp"), QStringLiteral("0")},
                               m_config.path());
    const QString ready = QStringLiteral("ready ");
    ASSERT_TRUE(server.SlavePath().startsWith(ready)) << server.SlavePath().toStdString();
    ASSERT_TRUE(StartWindowOn(server.SlavePath().mid(ready.size())));
    Type("Slaveaddr", QStringLiteral("1"));
    ASSERT_TRUE(OpenPort(QStringLiteral("COM1"), QStringLiteral("9600")));

    // The table holds 253 and -5 (0.1 degC) for CH1 and CH2, 10000 Ohm for CH1.
    ASSERT_TRUE(Exchange("Command8"));
    EXPECT_EQ(Shown("CH1"), QStringLiteral("25.3"));
    ASSERT_TRUE(Exchange("Command9"));
    EXPECT_EQ(Shown("CH2"), QStringLiteral("-0.5"));
    ASSERT_TRUE(ClickUntil("Command70", WithModbusCrc(QStringLiteral("01 03 02 27 10"))));
    EXPECT_EQ(SinceLastSend(), (QStringList {QStringLiteral("发送: "), WithModbusCrc(QStringLiteral("01 03 00 50 00 01")),
                                             QStringLiteral("接收: "), WithModbusCrc(QStringLiteral("01 03 02 27 10"))}))
        << Trace();
    EXPECT_EQ(Shown("RES0"), QStringLiteral("10000"));
}

TEST_F(GatewayWindow, AnAddressThatCannotBeReadIsNamedWhenNoPortOpens)
{
    MapCom1(QStringLiteral("tcp://127.0.0.1:99999"));
    ASSERT_TRUE(StartWindow());
    EXPECT_EQ(Control<QComboBox>("ComboPort")->count(), 0);
    ASSERT_EQ(m_messages.size(), 1U);
    EXPECT_EQ(m_messages.front().text, QStringLiteral("未发现串口!\ntcp://127.0.0.1:99999: 网关地址无效"));
    m_messages.clear();
}

} // namespace
