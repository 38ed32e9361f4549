// A gateway's port on loopback, as the serial library presents it: a frame
// written before the connection is up goes out once it is, converted for
// the gateway; the reply reads back as an RTU frame; a close reads as a
// device gone, with no open failure to it. CRCs are the well-known ones of
// these frames.
#include "serial/QtSerialLibrary.h"

#include "support/QtDriving.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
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

// A library whose COM3 is the given address, through a port map of its own.
class GatewayMap {
public:
    explicit GatewayMap(const QString& address)
    {
        QFile entry(m_folder.path() + QStringLiteral("/com3"));
        if (entry.open(QIODevice::WriteOnly))
            entry.write(address.toUtf8() + "\n");
    }
    PortMap Map() const
    {
        return PortMap(m_folder.path(), [] { return QStringList {}; });
    }

private:
    QTemporaryDir m_folder;
};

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

class GatewayOnLoopback : public ::testing::TestWithParam<WireCase> {};

TEST_P(GatewayOnLoopback, AFrameWrittenWhileConnectingIsSentConvertedAndAnswered)
{
    const WireCase& row = GetParam();
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost));
    const GatewayMap map(QString::fromUtf8(row.scheme) + QStringLiteral("127.0.0.1:%1").arg(gateway.serverPort()));
    QtSerialLibrary ports(map.Map(), 10s);
    ASSERT_EQ(ports.sio_open(3), 0);
    EXPECT_EQ(ports.LastOpenFailure(3), OpenFailure::None);
    ASSERT_TRUE(ports.IsOpen(3));

    // No event has run: the connection cannot be up yet.
    const QByteArray request = Bytes("01 03 00 01 00 01 D5 CA");
    EXPECT_EQ(ports.sio_write(3, request.constData(), static_cast<std::int32_t>(request.size())), request.size());
    char buffer[64] {};
    EXPECT_EQ(ports.sio_read(3, buffer, sizeof buffer), 0);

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
        const std::int32_t n = ports.sio_read(3, buffer, sizeof buffer);
        answer.append(buffer, n > 0 ? n : 0);
        return answer.size() >= 7;
    }));
    EXPECT_EQ(answer.toHex(' ').toStdString(), "01 03 02 00 01 79 84");

    // The gateway hangs up: gone, as an unplugged adapter, and no open failure.
    far->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return ports.sio_read(3, buffer, sizeof buffer) < 0; }));
    EXPECT_EQ(ports.sio_write(3, request.constData(), static_cast<std::int32_t>(request.size())), -1);
    EXPECT_EQ(ports.LastOpenFailure(3), OpenFailure::None);
    EXPECT_EQ(ports.sio_close(3), 0);
    EXPECT_FALSE(ports.IsOpen(3));
}

INSTANTIATE_TEST_SUITE_P(
    QtSerialGateway, GatewayOnLoopback,
    ::testing::Values(WireCase {"ModbusTcp", "tcp://", "00 01 00 00 00 06 01 03 00 01 00 01", "00 01 00 00 00 05 01 03 02 00 01"},
                      WireCase {"RtuOverTcp", "rtu+tcp://", "01 03 00 01 00 01 D5 CA", "01 03 02 00 01 79 84"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtSerialGateway, AnAddressThatCannotBeReadOpensNothing)
{
    for (const char* address : {"tcp://", "tcp://host:0", "rtu+tcp://host", "tcp://::1:502"}) {
        const GatewayMap map(QString::fromUtf8(address));
        QtSerialLibrary ports(map.Map());
        EXPECT_NE(ports.sio_open(3), 0) << address;
        EXPECT_FALSE(ports.IsOpen(3)) << address;
        EXPECT_EQ(ports.LastOpenFailure(3), OpenFailure::BadAddress) << address;
        ports.BeginPortScan();
        EXPECT_NE(ports.sio_open(3), 0) << address;
        ports.EndPortScan();
        EXPECT_EQ(ports.LastOpenFailure(3), OpenFailure::BadAddress) << address;
    }
    // A scan's probe of a good address holds nothing and connects nowhere.
    const GatewayMap map(QStringLiteral("tcp://127.0.0.1"));
    QtSerialLibrary ports(map.Map());
    ports.BeginPortScan();
    EXPECT_EQ(ports.sio_open(3), 0);
    ports.EndPortScan();
    EXPECT_FALSE(ports.IsOpen(3));
}

// A connect that fails comes after sio_open: the port then reads as gone,
// and its cause is the port's open failure, past the close.
TEST(QtSerialGateway, AFailedConnectIsTheOpenFailure)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const GatewayMap map(QStringLiteral("tcp://127.0.0.1:%1").arg(port));
    QtSerialLibrary ports(map.Map(), 10s);
    ASSERT_EQ(ports.sio_open(3), 0);
    char buffer[8] {};
    ASSERT_TRUE(WaitFor([&] { return ports.sio_read(3, buffer, sizeof buffer) < 0; }));
    EXPECT_EQ(ports.LastOpenFailure(3), OpenFailure::ConnectionRefused);
    EXPECT_TRUE(IsConnectFailure(ports.LastOpenFailure(3)));
    EXPECT_EQ(ports.sio_close(3), 0);
    EXPECT_EQ(ports.LastOpenFailure(3), OpenFailure::ConnectionRefused);
}

} // namespace
