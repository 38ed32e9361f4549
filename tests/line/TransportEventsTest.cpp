// The transports' own notifications, as an event-driven front end hears
// them: Arrived once bytes can be taken, Lost once when the device or the
// connection goes, with the cause of a connect that never came up.
#include "line/GatewayTransport.h"
#include "line/SerialTransport.h"
#include "support/QtApplicationSuite.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 5s;

class TransportEvents : public QtApplicationSuite {
protected:
    // Runs the event loop until `done` holds or the bound passes.
    static bool RunUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer deadline(kBound);
        while (!done() && !deadline.hasExpired()) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return done();
    }

    // The event loop a little longer, for a second notification that must not come.
    static void RunFor(std::chrono::milliseconds time)
    {
        QEventLoop loop;
        QTimer::singleShot(time, &loop, &QEventLoop::quit);
        loop.exec();
    }

    struct Heard {
        int arrived = 0;
        int lost = 0;
    };
    static void Listen(Transport& transport, Heard& heard)
    {
        QObject::connect(&transport, &Transport::Arrived, [&heard] { ++heard.arrived; });
        QObject::connect(&transport, &Transport::Lost, [&heard] { ++heard.lost; });
    }

    // `port` open on the far end of a pty whose near end is `master`, heard.
    void OpenOnPty()
    {
        char path[128] = {};
        ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
        Listen(port, heard);
        ASSERT_EQ(port.Open(QString::fromLocal8Bit(path)), OpenFailure::None) << port.ErrorText().toStdString();
    }
    void TearDown() override
    {
        port.Close();
        for (const int fd : {master, slave})
            if (fd >= 0)
                close(fd);
    }

    int master = -1;
    int slave = -1;
    SerialTransport port;
    Heard heard;
};

TEST_F(TransportEvents, ASerialPortSaysWhenBytesCameAndOnceWhenItsDeviceHangsUp)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnPty());

    const std::uint8_t reply[] = {0x01, 0x03, 0x02, 0x00, 0xFD};
    ASSERT_EQ(write(master, reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
    ASSERT_TRUE(RunUntil([&] { return heard.arrived > 0; }));
    ByteFrame taken;
    ASSERT_TRUE(RunUntil([&] {
        const ByteFrame more = port.TakeAll();
        taken.insert(taken.end(), more.begin(), more.end());
        return taken.size() >= sizeof reply;
    }));
    EXPECT_EQ(taken, ByteFrame(reply, reply + sizeof reply));
    EXPECT_EQ(heard.lost, 0);

    close(std::exchange(master, -1));
    ASSERT_TRUE(RunUntil([&] { return heard.lost > 0; }));
    RunFor(50ms);
    EXPECT_EQ(heard.lost, 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.TakeAll().empty());
    EXPECT_EQ(port.Write({0x01}, 100ms), -1);
    EXPECT_EQ(port.Failure(), OpenFailure::None) << "a loss is no failure to open";
}

// Bytes taken out of turn (a look before a request, made from an event
// handled in the same turn of the event loop) leave the port's own notice
// with nothing to read: that is no device gone, and the port stays.
TEST_F(TransportEvents, ASerialPortWhoseBytesWereTakenBeforeItsNoticeStaysOpen)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnPty());

    ByteFrame taken;
    const auto takeAll = [&] {
        const ByteFrame more = port.TakeAll();
        taken.insert(taken.end(), more.begin(), more.end());
    };
    const std::uint8_t stray[] = {0x55, 0xAA, 0x55};
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(write(master, stray, sizeof stray), static_cast<ssize_t>(sizeof stray));
        // Readable before the loop looks, and taken by an event the loop
        // hands out ahead of the port's notice in that same turn.
        pollfd readable {slave, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())), 1);
        QMetaObject::invokeMethod(&port, takeAll, Qt::QueuedConnection);
        RunFor(10ms);
        ASSERT_EQ(heard.lost, 0) << "round " << round << ": " << port.ErrorText().toStdString();
    }
    EXPECT_TRUE(port.IsOpen());
    ASSERT_TRUE(RunUntil([&] {
        takeAll();
        return taken.size() >= 20 * sizeof stray;
    }));
    EXPECT_EQ(taken.size(), 20 * sizeof stray);
}

TEST_F(TransportEvents, AGatewayConnectsInTheBackgroundAndSaysWhenItsAnswerIsWhole)
{
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost));
    GatewayTransport line(kBound);
    Listen(line, heard);
    ASSERT_EQ(line.Open(QStringLiteral("tcp://127.0.0.1:%1").arg(gateway.serverPort())), OpenFailure::None);
    // Taken before the connection is up, sent once it is.
    EXPECT_EQ(line.Write({0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0xD5, 0xCA}, 0ms), 8);

    ASSERT_TRUE(RunUntil([&] { return gateway.hasPendingConnections(); }));
    QTcpSocket* far = gateway.nextPendingConnection();
    QByteArray request;
    ASSERT_TRUE(RunUntil([&] {
        request += far->readAll();
        return request.size() >= 12;
    }));
    EXPECT_EQ(request.toHex(' ').toStdString(), "00 01 00 00 00 06 01 03 00 01 00 01");

    // Half an ADU is nothing to take yet.
    far->write(QByteArray::fromHex("0001000000050103"));
    RunFor(50ms);
    EXPECT_EQ(heard.arrived, 0);
    far->write(QByteArray::fromHex("020001"));
    ASSERT_TRUE(RunUntil([&] { return heard.arrived > 0; }));
    EXPECT_EQ(line.TakeAll(), (ByteFrame {0x01, 0x03, 0x02, 0x00, 0x01, 0x79, 0x84}));

    far->disconnectFromHost();
    ASSERT_TRUE(RunUntil([&] { return heard.lost > 0; }));
    RunFor(50ms);
    EXPECT_EQ(heard.lost, 1);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.Failure(), OpenFailure::None);
}

TEST_F(TransportEvents, AGatewayThatRefusesIsLostWithTheCause)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    GatewayTransport line(kBound);
    Listen(line, heard);
    ASSERT_EQ(line.Open(QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(port)), OpenFailure::None);
    ASSERT_TRUE(RunUntil([&] { return heard.lost > 0; }));
    RunFor(50ms);
    EXPECT_EQ(heard.lost, 1);
    EXPECT_EQ(line.Failure(), OpenFailure::ConnectionRefused);
    EXPECT_EQ(line.ErrorText(), QStringLiteral("connection refused"));
    EXPECT_EQ(line.Write({0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0xD5, 0xCA}, 0ms), -1);
}

} // namespace
