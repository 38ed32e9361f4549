#pragma once

#include "net/GatewayFraming.h"
#include "protocol/ByteFrame.h"
#include "serial/SerialLibrary.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;
class QTimer;

// The ports whose port map entry names a gateway, as the serial library
// presents them: a port opens at once and connects in the background, so
// the window's event loop never waits on a network; what is written
// meanwhile goes out once connected. A connection that fails (refused, no
// such host, no connection within the connect time-out) or drops reads -1,
// as a vanished device does; the failure of a connect is kept as the port's
// open failure. Each side converts at the edge: the port reads and writes
// RTU frames whatever the gateway speaks.
class GatewayPorts {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};

    explicit GatewayPorts(std::chrono::milliseconds connectTimeout = kConnectTimeout);
    ~GatewayPorts();
    GatewayPorts(const GatewayPorts&) = delete;
    GatewayPorts& operator=(const GatewayPorts&) = delete;

    // Whether the port is open here (connecting, connected or gone).
    bool Holds(std::int32_t port) const { return m_ports.count(port) != 0; }
    // Starts the connection; None, or BadAddress for an address that cannot
    // be read (nothing is then open).
    OpenFailure Open(std::int32_t port, const QString& address);
    // Only reads the address, for a scan of the port numbers: listing the
    // ports connects to no gateway. None or BadAddress; nothing is held.
    OpenFailure Check(std::int32_t port, const QString& address);
    void Close(std::int32_t port);
    // As sio_read and sio_write: bytes taken, 0, or -1 once the connection
    // has failed or gone.
    std::int32_t Read(std::int32_t port, char* buf, std::int32_t length);
    std::int32_t Write(std::int32_t port, const char* buf, std::int32_t length);
    // The rate the port was last set to: the bus's rate is the gateway's own
    // setting, but the window times its waits by it.
    void SetRate(std::int32_t port, std::int32_t rate);
    std::int32_t Rate(std::int32_t port) const;
    std::int32_t WriteTimeout(std::int32_t port) const;
    void SetWriteTimeout(std::int32_t port, std::int32_t timeoutMs);
    // Why the last connect of the port failed; nullopt for a port never
    // opened here.
    std::optional<OpenFailure> Failure(std::int32_t port) const;
    // A serial device has taken the number: its failures are its own.
    void Forget(std::int32_t port) { m_failures.erase(port); }

private:
    struct Connection {
        std::unique_ptr<QTcpSocket> socket;
        std::unique_ptr<QTimer> connectTimer;
        GatewayFraming framing {NetAddress::Framing::ModbusTcp};
        ByteFrame ready; // converted, not yet read
        bool connected = false;
        bool gone = false;
        std::int32_t rate = 9600;
        std::int32_t writeTimeoutMs = 1000;
    };

    void Watch(std::int32_t port, Connection& connection);
    void ConnectFailed(std::int32_t port, OpenFailure cause);
    Connection* Live(std::int32_t port);
    const Connection* Live(std::int32_t port) const;

    std::chrono::milliseconds m_connectTimeout;
    std::map<std::int32_t, Connection> m_ports;
    std::map<std::int32_t, OpenFailure> m_failures;
};
