#pragma once

// The client's end of a TCP connection to one of the simulator's listeners,
// plain sockets, for the simulator's own tests.

#include "protocol/ByteFrame.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The port of "tcp://127.0.0.1:PORT" or "rtu+tcp://127.0.0.1:PORT".
std::optional<std::uint16_t> PortOfAddress(const std::string& address);

class NetEnd {
public:
    explicit NetEnd(std::uint16_t port);
    ~NetEnd();
    NetEnd(const NetEnd&) = delete;
    NetEnd& operator=(const NetEnd&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    void Send(const ByteFrame& bytes);
    // Reads until `count` bytes have come, the other end closed, or the
    // bound has passed.
    ByteFrame Receive(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(3));
    // True once the other end has closed the connection.
    bool WaitForClose(std::chrono::milliseconds bound = std::chrono::seconds(3));

private:
    int m_fd = -1;
};
