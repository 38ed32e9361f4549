/*
 * Listens for TCP clients on the loopback address. ParseListen turns text such as "tcp:1502" into
 * a ListenPoint, Open makes a listening socket from it, and Accept hands out one client at a time.
 * The object owns the listening descriptor and closes it when destroyed.
 */
#include "NetListener.h"

#include "DecimalText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kBacklog = 8;

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

std::optional<ListenPoint> ParseListen(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string kind = text.substr(0, colon);
    ListenPoint point;
    if (kind == "tcp")
        point.framing = NetFraming::ModbusTcp;
    else if (kind == "rtu-tcp")
        point.framing = NetFraming::RtuOverTcp;
    else
        return std::nullopt;
    // Port 0 is accepted and leaves the choice of a free port to the kernel.
    const auto port = ParseWhole(std::string_view(text).substr(colon + 1), 0, 65535);
    if (!port)
        return std::nullopt;
    point.port = static_cast<std::uint16_t>(*port);
    return point;
}

std::optional<NetListener> NetListener::Open(const ListenPoint& point, std::string& error)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    // A port just left by an earlier run is taken again at once.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(point.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The error text is built before close, which could overwrite errno.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, kBacklog) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(point.port) + ": " + std::strerror(errno);
        close(fd);
        return std::nullopt;
    }
    // Reads back the bound address, so that after a request for port 0 m_port holds the port
    // really in use.
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // With no client waiting, Accept then returns -1 at once instead of blocking.
    SetNonBlocking(fd);
    return NetListener(fd, point.framing, ntohs(address.sin_port));
}

NetListener::NetListener(int fd, NetFraming framing, std::uint16_t port)
    : m_fd(fd)
    , m_framing(framing)
    , m_port(port)
{
}

NetListener::NetListener(NetListener&& other) noexcept
    : m_fd(other.m_fd)
    , m_framing(other.m_framing)
    , m_port(other.m_port)
{
    // Marks the moved-from object as empty; otherwise both destructors would close the same
    // descriptor.
    other.m_fd = -1;
}

NetListener::~NetListener()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string NetListener::Address() const
{
    // The scheme is spelled "rtu+tcp" here but "rtu-tcp" in ParseListen, so this text can't be fed
    // back to it.
    return std::string(m_framing == NetFraming::ModbusTcp ? "tcp" : "rtu+tcp") + "://127.0.0.1:" + std::to_string(m_port);
}

// The caller must close the returned descriptor, as nothing here keeps it.
int NetListener::Accept() const
{
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so it is asked
    // for again.
    const int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client >= 0) {
        // Replies are whole frames written at once; no waiting to fill a segment.
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return client;
}
