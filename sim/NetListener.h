#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How a network client's bytes are framed: Modbus TCP (MBAP header, no CRC),
// as a Modbus TCP gateway takes them, or RTU frames over the stream, as a
// transparent serial server passes them to the bus.
enum class NetFraming : std::uint8_t { ModbusTcp, RtuOverTcp };

// One --listen: "tcp:PORT" or "rtu-tcp:PORT"; port 0 lets the system pick.
struct ListenPoint {
    NetFraming framing = NetFraming::ModbusTcp;
    std::uint16_t port = 0;

    bool operator==(const ListenPoint&) const = default;
};
std::optional<ListenPoint> ParseListen(const std::string& text);

// A listening TCP socket on 127.0.0.1 (loopback only: the simulator is never
// a device on a real network), non-blocking.
class NetListener {
public:
    static std::optional<NetListener> Open(const ListenPoint& point, std::string& error);

    NetListener(NetListener&& other) noexcept;
    NetListener& operator=(NetListener&&) = delete;
    NetListener(const NetListener&) = delete;
    ~NetListener();

    int Fd() const { return m_fd; }
    NetFraming Framing() const { return m_framing; }
    // What tk47m takes as --port: "tcp://127.0.0.1:PORT" or "rtu+tcp://...".
    std::string Address() const;
    // The next waiting connection, non-blocking; -1 when none.
    int Accept() const;

private:
    NetListener(int fd, NetFraming framing, std::uint16_t port);

    int m_fd = -1;
    NetFraming m_framing;
    std::uint16_t m_port;
};
