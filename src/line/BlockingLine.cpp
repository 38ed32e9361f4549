#include "line/BlockingLine.h"

#include "line/GatewayTransport.h"
#include "line/SerialTransport.h"
#include "net/GatewayFraming.h"
#include "protocol/FrameCodec.h"
#include "protocol/MbapFrame.h"

#include <utility>

namespace {

using namespace std::chrono_literals;

// A frame of at most 260 bytes is taken by the system at once; this bounds
// only a device or gateway that stops taking bytes.
constexpr auto kWriteBound = 1000ms;

// What a gateway dropped for the last request rather than pass it up.
QString UnpassedText(const GatewayFraming::Unpassed& dropped)
{
    using Kind = GatewayFraming::Unpassed::Kind;
    const QString bytes = QString::fromStdString(BytesToHexText(dropped.bytes));
    if (dropped.kind == Kind::OtherTransaction) {
        return QStringLiteral("reply to another transaction (%1, the request's %2) [%3]")
            .arg(dropped.transaction)
            .arg(dropped.expected)
            .arg(bytes);
    }
    // A header that promises more than came: short now, or never to be whole.
    if (dropped.bytes.size() < mbap::kHeaderLength - 1)
        return QStringLiteral("incomplete reply: part of an MBAP header [%1]").arg(bytes);
    if (dropped.protocol == 0 && dropped.length > dropped.came) {
        const QString never = dropped.length > mbap::kMaxLength
            ? QStringLiteral(" (Modbus TCP allows %1 at most)").arg(mbap::kMaxLength)
            : QString();
        return QStringLiteral("incomplete reply: its MBAP length is %1%2, %3 bytes came [%4]")
            .arg(dropped.length)
            .arg(never)
            .arg(dropped.came)
            .arg(bytes);
    }
    return QStringLiteral("no Modbus TCP reply: MBAP protocol %1, length %2 [%3]")
        .arg(dropped.protocol)
        .arg(dropped.length)
        .arg(bytes);
}

} // namespace

BlockingLine::BlockingLine(std::unique_ptr<Transport> transport) : m_transport(std::move(transport)) {}

BlockingLine::~BlockingLine()
{
    Close();
}

bool BlockingLine::Open(const QString& devicePath, const LineSettings& settings)
{
    m_error.clear();
    m_broken = false;
    OpenFailure cause = m_transport->Open(devicePath);
    if (cause == OpenFailure::None)
        cause = m_transport->WaitUntilOpen();
    if (cause != OpenFailure::None) {
        // The tool's own option sets the wait: the message names it.
        const QString hint = cause == OpenFailure::ConnectTimeout ? QStringLiteral(" (--connect-timeout)") : QString();
        m_transport->Close();
        return Fail(m_transport->ErrorText() + hint);
    }
    if (!m_transport->Configure(settings)) {
        m_transport->Close();
        return Fail(m_transport->ErrorText());
    }
    m_transport->PrepareForExchanges();
    return true;
}

bool BlockingLine::Configure(const LineSettings& settings)
{
    return m_transport->Configure(settings) || Fail(m_transport->ErrorText());
}

bool BlockingLine::Write(const ByteFrame& frame)
{
    if (m_transport->Write(frame, kWriteBound) != static_cast<std::int64_t>(frame.size()))
        return Fail(m_transport->ErrorText());
    return true;
}

ByteFrame BlockingLine::Read(TimePoint deadline)
{
    // The wait returns at once for bytes already there: a take before it
    // would ask the device a second time on every read.
    switch (m_transport->WaitForBytes(deadline)) {
    case Transport::Waited::Arrived: return m_transport->TakeAll();
    case Transport::Waited::Lost:
        m_broken = true;
        m_error = m_transport->ErrorText();
        return {};
    case Transport::Waited::Deadline: break;
    }
    return {};
}

void BlockingLine::DiscardInput()
{
    m_transport->Discard();
}

void BlockingLine::Close()
{
    m_transport->Close();
}

bool BlockingLine::NumbersAnswers() const
{
    const GatewayFraming* framing = m_transport->Framing();
    return framing != nullptr && framing->NumbersAnswers();
}

int BlockingLine::LateReplies() const
{
    const GatewayFraming* framing = m_transport->Framing();
    return framing != nullptr ? framing->LateReplies() : 0;
}

std::optional<ByteFrame> BlockingLine::LastSentAsItWent() const
{
    // RTU over TCP sends the frame as it is: the request names itself, and
    // the last frame sent may be a read that went to bring the line in step.
    const GatewayFraming* framing = m_transport->Framing();
    if (framing == nullptr || !framing->NumbersAnswers() || framing->LastSent().empty())
        return std::nullopt;
    return framing->LastSent();
}

QString BlockingLine::DroppedForLastWrite() const
{
    const GatewayFraming* framing = m_transport->Framing();
    if (framing == nullptr)
        return {};
    const auto dropped = framing->LastUnpassed();
    return dropped ? UnpassedText(*dropped) : QString();
}

bool BlockingLine::Fail(const QString& what)
{
    m_error = what;
    return false;
}

std::unique_ptr<Line> LineFor(const QString& devicePath, std::chrono::milliseconds connectTimeout)
{
    if (IsNetworkPort(devicePath))
        return std::make_unique<BlockingLine>(std::make_unique<GatewayTransport>(connectTimeout));
    return std::make_unique<BlockingLine>(std::make_unique<SerialTransport>());
}
