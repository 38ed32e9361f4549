#pragma once

#include "line/Transport.h"
#include "net/GatewayFraming.h"

#include <QDeadlineTimer>

#include <chrono>
#include <memory>
#include <optional>

// The transport through a network gateway (Modbus TCP, RTU over TCP). It
// converts at its edge, so that whoever reads it sees RTU frames on every
// transport: over Modbus TCP each request goes out as an ADU under a new
// transaction and a reply comes back as an RTU frame with its CRC; a reply
// to another transaction is dropped here as late. Over RTU over TCP the
// frames pass as they are.
//
// Open only starts the connection, so an event loop never waits on a
// network; what is written meanwhile goes out once connected. A connect that
// fails (refused, no such host, none within the connect time-out) is Lost
// with its cause in Failure(); a connection that drops is Lost with none.
// The bus's line mode is the gateway's own setting: Configure takes only the
// mode it was first given.
class GatewayTransport final : public Transport {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kConnectTimeout {3000};

    explicit GatewayTransport(std::chrono::milliseconds connectTimeout = kConnectTimeout);
    ~GatewayTransport() override;
    GatewayTransport(const GatewayTransport&) = delete;
    GatewayTransport& operator=(const GatewayTransport&) = delete;

    // Only reads the address, for a scan of the port numbers: listing the
    // ports connects to no gateway. None or BadAddress.
    static OpenFailure Check(const QString& address);

    OpenFailure Open(const QString& path) override;
    OpenFailure WaitUntilOpen() override;
    bool Configure(const LineSettings& settings) override;
    void PrepareForExchanges() override;
    std::int64_t Write(const ByteFrame& frame, std::chrono::milliseconds bound) override;
    ByteFrame Take(std::size_t most) override;
    Waited WaitForBytes(TimePoint deadline) override;
    void Discard() override;
    void Close() override;
    bool IsOpen() const override;
    const GatewayFraming* Framing() const override { return &m_framing; }

private:
    struct Connection;

    void Watch();
    void ConnectFailed(OpenFailure cause);
    void Gone();
    // Converts what the connection holds into RTU bytes ready to be taken.
    void Pull();

    std::chrono::milliseconds m_connectTimeout;
    std::unique_ptr<Connection> m_connection;
    QDeadlineTimer m_connectDeadline;
    GatewayFraming m_framing {NetAddress::Framing::ModbusTcp};
    std::optional<LineSettings> m_settings;
    QString m_host;
    ByteFrame m_ready; // converted, not yet taken
    bool m_connected = false;
    bool m_gone = false;
};
