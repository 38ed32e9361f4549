/*
 * Opens a blocking TCP connection to a port on the loopback address and moves raw bytes over it,
 * with a time bound on reading. PortOfAddress gets the port out of an address text for the
 * constructor. A failed connection leaves m_fd at -1, and the other methods then do nothing and
 * return at once.
 */
#include "sim/NetEnd.h"

#include "sim/SimHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

std::optional<std::uint16_t> PortOfAddress(const std::string& address)
{
    const std::string prefix = "127.0.0.1:";
    // Searched for anywhere in the text, so what stands before the prefix, such as the scheme,
    // doesn't matter.
    const auto at = address.find(prefix);
    if (at == std::string::npos)
        return std::nullopt;
    const std::string digits = address.substr(at + prefix.size());
    // At most five digits keep std::stoi within int; 99999 gets through here and is turned down by
    // the range check below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(digits);
    if (port <= 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

NetEnd::NetEnd(std::uint16_t port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

NetEnd::~NetEnd()
{
    if (m_fd >= 0)
        close(m_fd);
}

void NetEnd::Send(const ByteFrame& bytes)
{
    std::size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // A send may take just part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
        // connection an error return instead of a SIGPIPE that would end the test program.
        const ssize_t count = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

ByteFrame NetEnd::Receive(std::size_t count, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    ByteFrame bytes;
    while (m_fd >= 0 && bytes.size() < count) {
        pollfd wait {m_fd, POLLIN, 0};
        if (poll(&wait, 1, MillisecondsLeft(deadline)) <= 0)
            break;
        std::uint8_t chunk[512];
        // Never asks for more than is still wanted, so bytes past the count stay in the socket for
        // the next Receive.
        const ssize_t got = recv(m_fd, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

bool NetEnd::WaitForClose(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (m_fd >= 0) {
        pollfd wait {m_fd, POLLIN, 0};
        if (poll(&wait, 1, MillisecondsLeft(deadline)) <= 0)
            return false;
        std::uint8_t chunk[512];
        // Bytes that still arrive are read and dropped, as the close shows up behind them; an
        // error such as a reset counts as closed too.
        if (recv(m_fd, chunk, sizeof chunk, 0) <= 0)
            return true;
    }
    return false;
}
