// A gateway's port on loopback, as the serial library's face of it: a frame
// written before the connection is up goes out once it is, converted for
// the gateway; the reply reads back as an RTU frame; a close reads as a
// device gone, with no open failure to it. CRCs are the well-known ones of
// these frames.
#include "serial/GatewayPorts.h"

#include "support/QtDriving.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;

QByteArray Bytes(const std::string& hex)
{
    QByteArray bytes;
    std::istringstream in(hex);
    for (std::string token; in >> token;)
        bytes.append(static_cast<char>(std::stoul(token, nullptr, 16)));
    return bytes;
}

struct WireCase {
    const char* name;
    const char* scheme;
    const char* onTheWire; // what the gateway receives for 01 03 00 01 00 01
    const char* reply;     // what it sends back
};

void PrintTo(const WireCase& row, std::ostream* out)
{
    *out << row.name;
}

class GatewayPortsOnLoopback : public ::testing::TestWithParam<WireCase> {};

TEST_P(GatewayPortsOnLoopback, AFrameWrittenWhileConnectingIsSentConvertedAndAnswered)
{
    const WireCase& row = GetParam();
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost));
    GatewayPorts ports(10s);
    ASSERT_EQ(ports.Open(3, QString::fromUtf8(row.scheme) + QStringLiteral("127.0.0.1:%1").arg(gateway.serverPort())),
              OpenFailure::None);
    ASSERT_TRUE(ports.Holds(3));

    // No event has run: the connection cannot be up yet.
    const QByteArray request = Bytes("01 03 00 01 00 01 D5 CA");
    EXPECT_EQ(ports.Write(3, request.constData(), static_cast<std::int32_t>(request.size())), request.size());
    char buffer[64] {};
    EXPECT_EQ(ports.Read(3, buffer, sizeof buffer), 0);

    ASSERT_TRUE(WaitFor([&] { return gateway.hasPendingConnections(); }));
    QPointer<QTcpSocket> far = gateway.nextPendingConnection();
    ASSERT_NE(far, nullptr);
    const QByteArray wanted = Bytes(row.onTheWire);
    QByteArray received;
    ASSERT_TRUE(WaitFor([&] {
        received += far->readAll();
        return received.size() >= wanted.size();
    }));
    EXPECT_EQ(received.toHex(' ').toStdString(), wanted.toHex(' ').toStdString());

    far->write(Bytes(row.reply));
    QByteArray answer;
    ASSERT_TRUE(WaitFor([&] {
        const std::int32_t n = ports.Read(3, buffer, sizeof buffer);
        answer.append(buffer, n > 0 ? n : 0);
        return answer.size() >= 7;
    }));
    EXPECT_EQ(answer.toHex(' ').toStdString(), "01 03 02 00 01 79 84");

    // The gateway hangs up: gone, as an unplugged adapter, and no open failure.
    far->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return ports.Read(3, buffer, sizeof buffer) < 0; }));
    EXPECT_EQ(ports.Write(3, request.constData(), static_cast<std::int32_t>(request.size())), -1);
    EXPECT_EQ(ports.Failure(3), OpenFailure::None);
    ports.Close(3);
    EXPECT_FALSE(ports.Holds(3));
}

INSTANTIATE_TEST_SUITE_P(
    GatewayPorts, GatewayPortsOnLoopback,
    ::testing::Values(WireCase {"ModbusTcp", "tcp://", "00 01 00 00 00 06 01 03 00 01 00 01", "00 01 00 00 00 05 01 03 02 00 01"},
                      WireCase {"RtuOverTcp", "rtu+tcp://", "01 03 00 01 00 01 D5 CA", "01 03 02 00 01 79 84"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GatewayPorts, AnAddressThatCannotBeReadOpensNothing)
{
    GatewayPorts ports;
    for (const char* address : {"tcp://", "tcp://host:0", "rtu+tcp://host", "tcp://::1:502"}) {
        EXPECT_EQ(ports.Open(2, QString::fromUtf8(address)), OpenFailure::BadAddress) << address;
        EXPECT_FALSE(ports.Holds(2)) << address;
        EXPECT_EQ(ports.Failure(2), OpenFailure::BadAddress) << address;
        EXPECT_EQ(ports.Check(2, QString::fromUtf8(address)), OpenFailure::BadAddress) << address;
    }
    // A scan's check of a good address holds nothing and connects nowhere.
    EXPECT_EQ(ports.Check(2, QStringLiteral("tcp://127.0.0.1")), OpenFailure::None);
    EXPECT_FALSE(ports.Holds(2));
}

} // namespace
