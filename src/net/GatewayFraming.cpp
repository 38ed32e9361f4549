#include "net/GatewayFraming.h"

#include "protocol/MbapFrame.h"

#include <algorithm>
#include <utility>

namespace {

std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return bytes.size() < at + 2 ? 0 : static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// Transaction, protocol and length: where the unit and the PDU begin.
constexpr std::size_t kThroughLength = mbap::kHeaderLength - 1;

} // namespace

std::optional<ByteFrame> GatewayFraming::Outgoing(const ByteFrame& rtu)
{
    m_unpassed.reset();
    if (m_framing == NetAddress::Framing::RtuOverTcp) {
        m_sent = rtu;
        return rtu;
    }
    // An ADU still short of its length when the next request goes is one
    // the master gave up on: its header promised more than came, and left
    // in the stream it would swallow the start of the next reply.
    if (!m_stream.empty() && mbap::ScanAdu(m_stream, m_transaction).kind == mbap::AduKind::NeedMore)
        m_stream.clear();
    // A new transaction for every request, retries too, so that a reply to
    // an earlier one can never be taken for this one's.
    ++m_transaction;
    auto adu = mbap::AduFromRtu(rtu, m_transaction);
    m_sent = adu.value_or(ByteFrame());
    return adu;
}

GatewayFraming::Unpassed GatewayFraming::Record(Unpassed::Kind kind, std::span<const std::uint8_t> bytes) const
{
    Unpassed record;
    record.kind = kind;
    record.transaction = WordAt(bytes, 0);
    record.expected = m_transaction;
    record.protocol = WordAt(bytes, 2);
    record.length = WordAt(bytes, 4);
    record.came = bytes.size() > kThroughLength ? std::min<std::size_t>(bytes.size() - kThroughLength, record.length) : 0;
    // One ADU's worth at most, for a header whose length no ADU can have too.
    const std::size_t kept = std::min({bytes.size(), kThroughLength + record.length, kThroughLength + mbap::kMaxLength});
    record.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
    return record;
}

std::optional<GatewayFraming::Unpassed> GatewayFraming::LastUnpassed() const
{
    if (m_framing == NetAddress::Framing::RtuOverTcp)
        return std::nullopt;
    if (!m_stream.empty())
        return Record(Unpassed::Kind::Incomplete, m_stream);
    return m_unpassed;
}

void GatewayFraming::Incoming(const ByteFrame& bytes)
{
    m_stream.insert(m_stream.end(), bytes.begin(), bytes.end());
}

ByteFrame GatewayFraming::TakeReplies()
{
    if (m_framing == NetAddress::Framing::RtuOverTcp)
        return std::exchange(m_stream, {});
    ByteFrame replies;
    while (true) {
        const mbap::AduStep step = mbap::ScanAdu(m_stream, m_transaction);
        switch (step.kind) {
        case mbap::AduKind::NeedMore: return replies;
        case mbap::AduKind::Answer: replies.insert(replies.end(), step.rtu.begin(), step.rtu.end()); break;
        case mbap::AduKind::Late:
            ++m_late;
            m_unpassed = Record(Unpassed::Kind::OtherTransaction, std::span(m_stream).first(step.used));
            break;
        // Out of step: what follows cannot be found again, so the answer
        // is left to the time-out and the next request starts afresh.
        case mbap::AduKind::Noise: m_unpassed = Record(Unpassed::Kind::NotAnAdu, m_stream); break;
        }
        m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<std::ptrdiff_t>(step.used));
    }
}
