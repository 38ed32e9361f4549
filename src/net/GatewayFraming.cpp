#include "net/GatewayFraming.h"

#include "protocol/MbapFrame.h"

#include <utility>

std::optional<ByteFrame> GatewayFraming::Outgoing(const ByteFrame& rtu)
{
    if (m_framing == NetAddress::Framing::RtuOverTcp)
        return rtu;
    // A new transaction for every request, retries too, so that a reply to
    // an earlier one can never be taken for this one's.
    ++m_transaction;
    return mbap::AduFromRtu(rtu, m_transaction);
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
        m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<std::ptrdiff_t>(step.used));
        switch (step.kind) {
        case mbap::AduKind::NeedMore: return replies;
        case mbap::AduKind::Answer: replies.insert(replies.end(), step.rtu.begin(), step.rtu.end()); break;
        case mbap::AduKind::Late: ++m_late; break;
        // Out of step: what follows cannot be found again, so the answer
        // is left to the time-out and the next request starts afresh.
        case mbap::AduKind::Noise: break;
        }
    }
}
