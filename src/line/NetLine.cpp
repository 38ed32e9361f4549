/*
 * Carries RTU frames to a gateway over a blocking TCP socket. Write puts each frame through the
 * framing and out; Read feeds what the socket brings back into the same framing until a reply
 * comes out or the wait fails. Open has to come first, since it picks the framing and records the
 * settings Configure compares against. Failures leave their text in m_error, while m_broken is set
 * only when a wait finds the connection gone; Open clears both.
 */
#include "line/NetLine.h"

#include "line/QtLine.h"
#include "protocol/FrameCodec.h"
#include "protocol/MbapFrame.h"

#include <QByteArray>

namespace {

using namespace std::chrono_literals;

// A request of at most 260 bytes is taken by the system at once; this
// bounds only a gateway that stops taking bytes.
constexpr auto kWriteBound = 1000ms;

// Rounds up, so 0.3 ms left becomes a wait of 1 ms and not a zero wait that ends before the
// deadline. A deadline already passed gives 0, since Qt's waits take -1 as no time limit.
int MillisecondsUntil(TimePoint deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= decltype(left)::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

QString Seconds(std::chrono::milliseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1000.0, 'g', 4);
}

} // namespace

NetLine::NetLine(std::chrono::milliseconds connectTimeout)
    : m_connectTimeout(connectTimeout)
{
}

NetLine::~NetLine()
{
    Close();
}

bool NetLine::Open(const QString& devicePath, const LineSettings& settings)
{
    m_error.clear();
    m_broken = false;
    const auto address = ParseNetAddress(devicePath);
    if (!address)
        return Fail(address.Error().message);
    // A new framing for each opening, so nothing held for an earlier connection carries over.
    m_framing = GatewayFraming(address->framing);
    m_settings = settings;
    return Connect(*address);
}

bool NetLine::Connect(const NetAddress& address)
{
    // connectToHost needs an unconnected socket, so whatever an earlier Open left is dropped
    // first.
    m_socket.abort();
    m_socket.connectToHost(address.host, address.port);
    if (m_socket.waitForConnected(static_cast<int>(m_connectTimeout.count()))) {
        // Requests are whole frames written at once: no waiting to fill a segment.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    QString why;
    switch (m_socket.error()) {
    case QAbstractSocket::HostNotFoundError: why = QStringLiteral("host %1 not found").arg(address.host); break;
    case QAbstractSocket::ConnectionRefusedError: why = QStringLiteral("connection refused"); break;
    case QAbstractSocket::SocketTimeoutError:
        why = QStringLiteral("no connection within %1 s (--connect-timeout)").arg(Seconds(m_connectTimeout));
        break;
    default: why = m_socket.errorString(); break;
    }
    m_socket.abort();
    return Fail(why);
}

bool NetLine::Configure(const LineSettings& settings)
{
    if (settings == m_settings)
        return true;
    return Fail(QStringLiteral("the bus's line mode is the gateway's own setting, not %1").arg(settings.Text()));
}

bool NetLine::Write(const ByteFrame& frame)
{
    const auto bytes = m_framing.Outgoing(frame);
    if (!bytes)
        return Fail(QStringLiteral("not a Modbus frame: cannot send it as Modbus TCP"));
    const QByteArray data(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    if (m_socket.write(data) != data.size())
        return Fail(m_socket.errorString());
    // write() only queues the bytes; this loop pushes them out before returning. The bound starts
    // again with each wait.
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(static_cast<int>(kWriteBound.count())))
            return Fail(m_socket.errorString());
    }
    return true;
}

ByteFrame NetLine::Read(TimePoint deadline)
{
    // One chunk may hold only part of a reply, so the loop goes on until the framing yields
    // something. Buffered bytes are taken before the deadline is looked at, so a reply already
    // here is returned even when the deadline has passed. An empty frame means time-out or lost
    // connection; Broken() tells them apart.
    while (true) {
        if (m_socket.bytesAvailable() > 0) {
            const QByteArray data = m_socket.readAll();
            m_framing.Incoming(ByteFrame(data.begin(), data.end()));
        }
        ByteFrame answer = m_framing.TakeReplies();
        if (!answer.empty())
            return answer;
        if (!WaitForMore(deadline))
            return {};
    }
}

bool NetLine::WaitForMore(TimePoint deadline)
{
    if (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.waitForReadyRead(MillisecondsUntil(deadline)))
        return true;
    // A plain time-out leaves the socket connected and m_broken as it was, so the caller may read
    // again.
    if (m_socket.state() != QAbstractSocket::ConnectedState || m_socket.error() == QAbstractSocket::RemoteHostClosedError) {
        m_error = QStringLiteral("the gateway closed the connection");
        m_broken = true;
    }
    return false;
}

void NetLine::DiscardInput()
{
    if (m_socket.bytesAvailable() > 0)
        m_socket.readAll();
    // Input can wait in the socket's buffer and in the framing, so both are emptied.
    m_framing.Discard();
}

void NetLine::Close()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_socket.disconnectFromHost();
        // disconnectFromHost may linger to send pending bytes; abort ends that at once. On an
        // unconnected socket Close does nothing, so the destructor may repeat it.
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.abort();
    }
}

std::optional<ByteFrame> NetLine::LastSentAsItWent() const
{
    // RTU over TCP sends the frame as it is: the request names itself, and
    // the last frame sent may be a read that went to bring the line in step.
    if (!m_framing.NumbersAnswers() || m_framing.LastSent().empty())
        return std::nullopt;
    return m_framing.LastSent();
}

QString NetLine::DroppedForLastWrite() const
{
    using Kind = GatewayFraming::Unpassed::Kind;
    const auto dropped = m_framing.LastUnpassed();
    if (!dropped)
        return {};
    const QString bytes = QString::fromStdString(BytesToHexText(dropped->bytes));
    if (dropped->kind == Kind::OtherTransaction) {
        return QStringLiteral("reply to another transaction (%1, the request's %2) [%3]")
            .arg(dropped->transaction)
            .arg(dropped->expected)
            .arg(bytes);
    }
    // A header that promises more than came: short now, or never to be whole.
    if (dropped->bytes.size() < mbap::kHeaderLength - 1)
        return QStringLiteral("incomplete reply: part of an MBAP header [%1]").arg(bytes);
    // With length 6 and 4 bytes come, the text gives both numbers; the note on the maximum is
    // added only when the length exceeds it.
    if (dropped->protocol == 0 && dropped->length > dropped->came) {
        const QString never = dropped->length > mbap::kMaxLength
            ? QStringLiteral(" (Modbus TCP allows %1 at most)").arg(mbap::kMaxLength)
            : QString();
        return QStringLiteral("incomplete reply: its MBAP length is %1%2, %3 bytes came [%4]")
            .arg(dropped->length)
            .arg(never)
            .arg(dropped->came)
            .arg(bytes);
    }
    // Left here are a nonzero protocol or a length the bytes do fill, so both fields are shown.
    return QStringLiteral("no Modbus TCP reply: MBAP protocol %1, length %2 [%3]")
        .arg(dropped->protocol)
        .arg(dropped->length)
        .arg(bytes);
}

bool NetLine::Fail(const QString& what)
{
    m_error = what;
    return false;
}

// Only picks the class: a malformed gateway address is reported by Open, and the time-out has no
// effect on a serial port.
std::unique_ptr<Line> LineFor(const QString& devicePath, std::chrono::milliseconds connectTimeout)
{
    if (IsNetworkPort(devicePath))
        return std::make_unique<NetLine>(connectTimeout);
    return std::make_unique<QtLine>();
}
