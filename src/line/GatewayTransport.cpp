/*
 * Carries frames to a gateway over one TCP connection. Open only starts connecting; the outcome
 * comes through the socket's signals in an event loop, or through WaitUntilOpen for a caller that
 * blocks. Outgoing frames pass through m_framing, and received bytes go through it into m_ready,
 * from which Take serves. The signal handlers and the blocking waits share m_connected and m_gone,
 * so a loss found by either is reported once. Close drops the connection, and the next Open resets
 * the rest.
 */
#include "line/GatewayTransport.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

// Made anew when Open starts connecting and destroyed by Close, so a socket's errors and a timer's
// run do not carry over.
struct GatewayTransport::Connection {
    QTcpSocket socket;
    QTimer connectTimer;
};

namespace {

OpenFailure CauseOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError: return OpenFailure::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError: return OpenFailure::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError: return OpenFailure::ConnectTimeout;
    default: return OpenFailure::NetworkError;
    }
}

QString Seconds(std::chrono::milliseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1000.0, 'g', 4);
}

} // namespace

GatewayTransport::GatewayTransport(std::chrono::milliseconds connectTimeout) : m_connectTimeout(connectTimeout) {}

GatewayTransport::~GatewayTransport()
{
    Close();
}

OpenFailure GatewayTransport::Check(const QString& address)
{
    QString why;
    return ReadNetAddress(address, why) ? OpenFailure::None : OpenFailure::BadAddress;
}

OpenFailure GatewayTransport::Open(const QString& path)
{
    Close();
    ClearFailure();
    m_connected = false;
    m_gone = false;
    // The first Configure after this sets the mode later ones are held to.
    m_settings.reset();
    m_ready.clear();
    QString why;
    const auto address = ReadNetAddress(path, why);
    if (!address)
        return Fail(OpenFailure::BadAddress, why);
    m_framing = GatewayFraming(address->framing);
    m_connection = std::make_unique<Connection>();
    m_host = address->host;
    // The handlers go in before connecting starts, so that no early signal is missed.
    Watch();
    // Two clocks for one limit: the timer needs an event loop to fire, the deadline bounds
    // WaitUntilOpen where none runs.
    m_connectDeadline.setRemainingTime(m_connectTimeout);
    m_connection->connectTimer.start(m_connectTimeout);
    m_connection->socket.connectToHost(address->host, address->port);
    return OpenFailure::None;
}

void GatewayTransport::Watch()
{
    QTcpSocket& socket = m_connection->socket;
    m_connection->connectTimer.setSingleShot(true);
    connect(&m_connection->connectTimer, &QTimer::timeout, this, [this] { ConnectFailed(OpenFailure::ConnectTimeout); });
    connect(&socket, &QTcpSocket::connected, this, [this] {
        m_connected = true;
        m_connection->connectTimer.stop();
        // Requests are whole frames written at once: no waiting to fill a segment.
        m_connection->socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    connect(&socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (!m_connected)
            ConnectFailed(CauseOf(error));
        // A blocking wait for a reply that ended at its deadline says so as
        // an error; the connection is as good as before.
        else if (error != QAbstractSocket::SocketTimeoutError)
            Gone();
    });
    connect(&socket, &QTcpSocket::disconnected, this, &GatewayTransport::Gone);
    connect(&socket, &QTcpSocket::readyRead, this, [this] {
        Pull();
        // A part of an ADU is nothing to take yet.
        if (!m_ready.empty())
            emit Arrived();
    });
}

void GatewayTransport::ConnectFailed(OpenFailure cause)
{
    if (!m_connection || m_connected || m_gone)
        return;
    // Set before the abort below, whose signals could otherwise come back as a second loss.
    m_gone = true;
    m_connection->connectTimer.stop();
    QString text;
    switch (cause) {
    case OpenFailure::HostNotFound: text = QStringLiteral("host %1 not found").arg(m_host); break;
    case OpenFailure::ConnectionRefused: text = QStringLiteral("connection refused"); break;
    case OpenFailure::ConnectTimeout: text = QStringLiteral("no connection within %1 s").arg(Seconds(m_connectTimeout)); break;
    default: text = m_connection->socket.errorString(); break;
    }
    Fail(cause, text);
    // Queued requests are not sent later, to a gateway that then answers.
    m_connection->socket.abort();
    emit Lost();
}

void GatewayTransport::Gone()
{
    // An error, a disconnect and a blocking wait can all find the same loss; only the first one
    // counts.
    if (m_gone)
        return;
    m_gone = true;
    SetError(QStringLiteral("the gateway closed the connection"));
    emit Lost();
}

OpenFailure GatewayTransport::WaitUntilOpen()
{
    if (!m_connection || m_connected || m_gone)
        return Failure();
    QTcpSocket& socket = m_connection->socket;
    // Qt takes a negative time as no limit, hence the floor of 0. A failure that did arrive by
    // signal has set m_gone and is not reported again.
    if (!socket.waitForConnected(static_cast<int>(std::max<qint64>(m_connectDeadline.remainingTime(), 0)))
        && !m_gone) {
        // Qt's own wait ends without a signal; what it found is the cause.
        const bool late = socket.error() == QAbstractSocket::SocketTimeoutError || m_connectDeadline.hasExpired();
        ConnectFailed(late ? OpenFailure::ConnectTimeout : CauseOf(socket.error()));
    }
    return Failure();
}

bool GatewayTransport::Configure(const LineSettings& settings)
{
    // Nothing is sent: the first settings are taken as the bus's own, equal ones pass and others
    // are refused.
    if (!m_settings)
        m_settings = settings;
    if (settings == *m_settings)
        return true;
    SetError(QStringLiteral("the bus's line mode is the gateway's own setting, not %1").arg(settings.Text()));
    return false;
}

void GatewayTransport::PrepareForExchanges()
{
    Discard();
}

std::int64_t GatewayTransport::Write(const ByteFrame& frame, std::chrono::milliseconds /*bound*/)
{
    if (!IsOpen())
        return -1;
    const auto bytes = m_framing.Outgoing(frame);
    if (!bytes) {
        SetError(QStringLiteral("not a Modbus frame: cannot send it as Modbus TCP"));
        return -1;
    }
    QTcpSocket& socket = m_connection->socket;
    const QByteArray data(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    if (socket.write(data) != data.size()) {
        SetError(socket.errorString());
        return -1;
    }
    // A connecting socket holds the bytes until it is up; a connected one
    // hands them to the system now, which takes a frame at once, so that a
    // caller without an event loop need not wait for them to go.
    if (m_connected)
        socket.flush();
    // The caller's frame size, not the socket's count: an 8-byte RTU request counts as 8 even when
    // it travels as 12 bytes of Modbus TCP.
    return static_cast<std::int64_t>(frame.size());
}

void GatewayTransport::Pull()
{
    if (!m_connection)
        return;
    QTcpSocket& socket = m_connection->socket;
    if (socket.bytesAvailable() > 0) {
        const QByteArray data = socket.readAll();
        m_framing.Incoming(ByteFrame(data.begin(), data.end()));
    }
    const ByteFrame replies = m_framing.TakeReplies();
    m_ready.insert(m_ready.end(), replies.begin(), replies.end());
}

ByteFrame GatewayTransport::Take(std::size_t most)
{
    Pull();
    // What came before the connection went is taken before its loss.
    const auto count = std::min(m_ready.size(), most);
    // With 12 bytes ready and most at 5, this call gives 5 and the next can give the other 7.
    ByteFrame taken(m_ready.begin(), m_ready.begin() + static_cast<std::ptrdiff_t>(count));
    m_ready.erase(m_ready.begin(), m_ready.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

Transport::Waited GatewayTransport::WaitForBytes(TimePoint deadline)
{
    // Bytes that arrive may be only part of a reply, so each round pulls again and waits just the
    // time still left to the deadline.
    while (true) {
        Pull();
        // Looked at before IsOpen, so that replies already in are handed over even after a loss.
        if (!m_ready.empty())
            return Waited::Arrived;
        if (!IsOpen())
            return Waited::Lost;
        QTcpSocket& socket = m_connection->socket;
        if (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(MillisecondsUntil(deadline)))
            continue;
        // A socket still connecting ends up here as lost too, so WaitUntilOpen must have succeeded
        // before the first wait.
        if (socket.state() != QAbstractSocket::ConnectedState
            || socket.error() == QAbstractSocket::RemoteHostClosedError) {
            Gone();
            // What came with the close is still to be taken.
            Pull();
            return m_ready.empty() ? Waited::Lost : Waited::Arrived;
        }
        return Waited::Deadline;
    }
}

void GatewayTransport::Discard()
{
    // Input can sit in three places, the socket, m_framing and m_ready; one left filled could pass
    // an old reply off as the answer to the next request.
    if (m_connection && m_connection->socket.bytesAvailable() > 0)
        m_connection->socket.readAll();
    m_framing.Discard();
    m_ready.clear();
}

void GatewayTransport::Close()
{
    if (!m_connection)
        return;
    // Quiet first: the socket's last signals find the transport closed.
    m_connection->socket.disconnect(this);
    m_connection->connectTimer.disconnect(this);
    if (m_connection->socket.state() == QAbstractSocket::ConnectedState)
        m_connection->socket.disconnectFromHost();
    // Bytes still to be sent keep the socket in its closing state; the abort drops them rather
    // than wait.
    if (m_connection->socket.state() != QAbstractSocket::UnconnectedState)
        m_connection->socket.abort();
    m_connection.reset();
    m_connected = false;
}

bool GatewayTransport::IsOpen() const
{
    // True while still connecting as well, which lets Write queue a frame before the connection is
    // up.
    return m_connection != nullptr && !m_gone;
}
