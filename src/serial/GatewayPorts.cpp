/*
 * Runs numbered ports over TCP sockets without blocking, driven by the event loop. Open records
 * whether the address could be read, creates the socket and its timer and hooks up the signals,
 * which later mark the entry connected or gone. Read and Write work on that same entry and pass
 * the bytes through its framing, one direction each. Failure causes live in a map of their own, so
 * they outlast Close. The signal handlers find their entry by port number each time, as it may
 * have been closed meanwhile.
 */
#include "serial/GatewayPorts.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

constexpr std::int32_t kFailure = -1;

OpenFailure CauseOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError: return OpenFailure::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError: return OpenFailure::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError: return OpenFailure::ConnectTimeout;
    default: return OpenFailure::NetworkError;
    }
}

} // namespace

GatewayPorts::GatewayPorts(std::chrono::milliseconds connectTimeout) : m_connectTimeout(connectTimeout) {}

// Defined here, where QTcpSocket and QTimer are complete types: the unique_ptr members cannot
// delete what the header only forward-declares.
GatewayPorts::~GatewayPorts() = default;

GatewayPorts::Connection* GatewayPorts::Live(std::int32_t port)
{
    const auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : &it->second;
}

const GatewayPorts::Connection* GatewayPorts::Live(std::int32_t port) const
{
    // The other overload only looks the port up, so nothing is modified through the cast.
    return const_cast<GatewayPorts*>(this)->Live(port);
}

OpenFailure GatewayPorts::Check(std::int32_t port, const QString& address)
{
    QString why;
    return m_failures[port] = ReadNetAddress(address, why) ? OpenFailure::None : OpenFailure::BadAddress;
}

OpenFailure GatewayPorts::Open(std::int32_t port, const QString& address)
{
    QString why;
    const auto parsed = ReadNetAddress(address, why);
    OpenFailure& failure = m_failures[port];
    // None says only that the address could be read; ConnectFailed replaces it if the connect
    // fails later.
    failure = parsed ? OpenFailure::None : OpenFailure::BadAddress;
    if (!parsed)
        return failure;

    Connection& connection = m_ports[port];
    connection.socket = std::make_unique<QTcpSocket>();
    connection.connectTimer = std::make_unique<QTimer>();
    connection.framing = GatewayFraming(parsed->framing);
    // Signals are hooked up before the connect starts, so an early failure is not missed.
    Watch(port, connection);
    connection.connectTimer->start(m_connectTimeout);
    connection.socket->connectToHost(parsed->host, parsed->port);
    return failure;
}

void GatewayPorts::Watch(std::int32_t port, Connection& connection)
{
    QTcpSocket* socket = connection.socket.get();
    connection.connectTimer->setSingleShot(true);
    // With the socket as context, this connection ends when the socket is destroyed.
    QObject::connect(connection.connectTimer.get(), &QTimer::timeout, socket,
                     [this, port] { ConnectFailed(port, OpenFailure::ConnectTimeout); });
    QObject::connect(socket, &QTcpSocket::connected, socket, [this, port, socket] {
        Connection* open = Live(port);
        if (!open)
            return;
        // Never set back: it tells a failed connect, which stores a cause, from a later drop,
        // which only sets gone.
        open->connected = true;
        open->connectTimer->stop();
        // Requests are whole frames written at once: no waiting to fill a segment.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, port](QAbstractSocket::SocketError error) {
        const Connection* open = Live(port);
        if (open && !open->connected)
            ConnectFailed(port, CauseOf(error));
        else if (Connection* up = Live(port))
            up->gone = true;
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, port] {
        if (Connection* open = Live(port))
            open->gone = true;
    });
}

void GatewayPorts::ConnectFailed(std::int32_t port, OpenFailure cause)
{
    Connection* open = Live(port);
    if (!open || open->connected || open->gone)
        return;
    // Set before abort(), so a signal raised by it meets the guard above and the first cause
    // stands.
    open->gone = true;
    open->connectTimer->stop();
    m_failures[port] = cause;
    // Queued requests are not sent later, to a gateway that then answers.
    open->socket->abort();
}

void GatewayPorts::Close(std::int32_t port)
{
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return;
    // Quiet first: the socket's last signals find the port closed.
    it->second.socket->disconnect();
    it->second.connectTimer->disconnect();
    it->second.socket->abort();
    // Buffered bytes, rate and flags go with the entry; the stored failure stays.
    m_ports.erase(it);
}

std::int32_t GatewayPorts::Read(std::int32_t port, char* buf, std::int32_t length)
{
    Connection* open = Live(port);
    // A port not open here reads 0, not -1, whereas Write answers -1 for it.
    if (!open || length < 0)
        return 0;
    // The socket is emptied whatever length asks for; the surplus waits in ready.
    if (open->socket->bytesAvailable() > 0) {
        const QByteArray data = open->socket->readAll();
        open->framing.Incoming(ByteFrame(data.begin(), data.end()));
    }
    const ByteFrame replies = open->framing.TakeReplies();
    open->ready.insert(open->ready.end(), replies.begin(), replies.end());
    // What came before the connection went is read out before its loss.
    if (open->ready.empty())
        return open->gone ? kFailure : 0;
    // With 9 bytes ready, a length of 4 and nothing new arriving, three calls return 4, 4 and 1;
    // the next returns 0, or -1 once gone.
    const auto count = std::min<std::size_t>(open->ready.size(), static_cast<std::size_t>(length));
    std::copy_n(open->ready.begin(), count, buf);
    open->ready.erase(open->ready.begin(), open->ready.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<std::int32_t>(count);
}

std::int32_t GatewayPorts::Write(std::int32_t port, const char* buf, std::int32_t length)
{
    Connection* open = Live(port);
    if (!open || open->gone || length < 0)
        return kFailure;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf);
    const auto sent = open->framing.Outgoing(ByteFrame(bytes, bytes + length));
    if (!sent)
        return kFailure;
    // Non-blocking: a connecting socket holds the bytes until it is up, a
    // connected one hands them to the system, which takes a frame at once.
    const QByteArray data(reinterpret_cast<const char*>(sent->data()), static_cast<qsizetype>(sent->size()));
    // Framing may change the size, so the converted size is what the socket must accept, but the
    // caller's own length is reported.
    return open->socket->write(data) == data.size() ? length : kFailure;
}

void GatewayPorts::SetRate(std::int32_t port, std::int32_t rate)
{
    if (Connection* open = Live(port))
        open->rate = rate;
}

std::int32_t GatewayPorts::Rate(std::int32_t port) const
{
    const Connection* open = Live(port);
    return open ? open->rate : kFailure;
}

std::int32_t GatewayPorts::WriteTimeout(std::int32_t port) const
{
    const Connection* open = Live(port);
    return open ? open->writeTimeoutMs : kFailure;
}

void GatewayPorts::SetWriteTimeout(std::int32_t port, std::int32_t timeoutMs)
{
    if (Connection* open = Live(port))
        open->writeTimeoutMs = timeoutMs;
}

// nullopt and None differ: None means the address was readable and no connect failure has been
// stored since.
std::optional<OpenFailure> GatewayPorts::Failure(std::int32_t port) const
{
    const auto it = m_failures.find(port);
    return it == m_failures.end() ? std::nullopt : std::optional<OpenFailure>(it->second);
}
