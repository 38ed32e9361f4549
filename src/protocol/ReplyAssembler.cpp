#include "protocol/ReplyAssembler.h"

#include "protocol/FrameCodec.h"
#include "protocol/ModbusCodes.h"

#include <algorithm>
#include <limits>

namespace {

using Bytes = std::span<const std::uint8_t>;

// More than this held without an answer is a flood: the oldest bytes go as
// noise even while no silence comes, so a scan never grows without bound.
constexpr std::size_t kMostHeld = 2048;
// What is kept of a flood: room for the longest frame and an echo.
constexpr std::size_t kFloodTail = 512;

bool StartsWith(Bytes bytes, const ByteFrame& prefix)
{
    return !prefix.empty() && bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool IsShortPrefixOf(Bytes bytes, const ByteFrame& of)
{
    return bytes.size() < of.size() && std::equal(bytes.begin(), bytes.end(), of.begin());
}

// Whether `rest` can begin an answer to `request`, and the answer's length
// once it can be told (0 while it cannot).
struct AnswerStart {
    bool plausible = false;
    std::size_t length = 0;
};

AnswerStart StartOfAnswer(const ByteFrame& request, Bytes rest)
{
    if (request.size() < 2 || rest.empty())
        return {};
    // A request to station 0 is answered under the unit's own address.
    if (request[0] != 0 && rest[0] != request[0])
        return {};
    if (rest.size() < 2)
        return {true, 0};
    if (rest[1] == (request[1] | modbus::kExceptionBit))
        return {true, modbus::kExceptionLength};
    if (rest[1] != request[1])
        return {};
    const std::size_t length = ExpectedReplyLength(request, ByteFrame(rest.begin(), rest.begin() + 2));
    if (request[1] == modbus::kReadHolding && rest.size() >= 3 && length >= modbus::kExceptionLength &&
        rest[2] != length - modbus::kExceptionLength)
        return {};
    return {true, length};
}

bool CrcHolds(Bytes frame)
{
    if (frame.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        return false;
    return CheckFrameCrc(ByteFrame(frame.begin(), frame.end()), static_cast<std::int16_t>(frame.size()));
}

// The answer to `request` that `rest` begins with, if it holds one complete.
std::optional<ReplyCheck> CompleteAnswer(const ByteFrame& request, Bytes rest)
{
    const AnswerStart start = StartOfAnswer(request, rest);
    if (!start.plausible || start.length == 0 || rest.size() < start.length)
        return std::nullopt;
    ReplyCheck check = CheckReply(request, ByteFrame(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(start.length)));
    // The echo is this assembler's to judge; inside one frame a copy is no echo.
    if (!check.IsAnswer() || check.echoRemoved)
        return std::nullopt;
    return check;
}

} // namespace

ReplyAssembler::ReplyAssembler(std::chrono::microseconds silence)
    : m_silence(silence)
{
}

void ReplyAssembler::ResetLine(std::optional<bool> lineEchoes)
{
    m_echoes = lineEchoes;
    m_request.clear();
    m_previous.clear();
    m_buffer.clear();
    m_outstanding = false;
    m_echoTaken = false;
    m_copyHeld = false;
}

AssemblyStep ReplyAssembler::Begin(const ByteFrame& request, ArrivalTime sent)
{
    AssemblyStep step;
    if (m_outstanding)
        step = Expire();
    // Whatever is still held came before this request went out: it cannot
    // answer it.
    AssemblyStep leftovers = Scan(true);
    if (!m_buffer.empty())
        Drop(leftovers, 0, m_buffer.size());
    step.dropped.insert(step.dropped.end(), leftovers.dropped.begin(), leftovers.dropped.end());
    step.used += leftovers.used + m_buffer.size();
    m_buffer.clear();

    m_request = request;
    m_outstanding = true;
    m_echoTaken = false;
    m_copyHeld = false;
    m_takenForRequest = 0;
    m_lastArrival = sent;
    step.state = Assembly::Waiting;
    return step;
}

AssemblyStep ReplyAssembler::Feed(std::span<const std::uint8_t> bytes, ArrivalTime at)
{
    AssemblyStep flood;
    if (!bytes.empty())
        m_lastArrival = at;
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    if (m_buffer.size() > kMostHeld) {
        Drop(flood, 0, m_buffer.size() - kFloodTail);
        TakeOff(flood, m_buffer.size() - kFloodTail);
    }
    AssemblyStep step = Scan(false);
    step.dropped.insert(step.dropped.begin(), flood.dropped.begin(), flood.dropped.end());
    step.used += flood.used;
    return step;
}

AssemblyStep ReplyAssembler::Quiet(ArrivalTime now)
{
    return Scan(now - m_lastArrival >= m_silence);
}

AssemblyStep ReplyAssembler::Expire()
{
    AssemblyStep step = Scan(false);
    if (!m_outstanding || step.state == Assembly::Answered)
        return step;
    // Only the echo came: said once, with nothing else to show for it.
    const bool echoAlone = m_echoTaken && m_buffer.empty() && m_takenForRequest == m_request.size();
    if (!m_buffer.empty()) {
        Drop(step, 0, m_buffer.size());
        TakeOff(step, m_buffer.size());
    }
    if (m_copyHeld) {
        step.state = Assembly::CopyOnly;
        step.answer = CheckReply(m_request, m_request, false);
    } else {
        step.state = Assembly::Unanswered;
        if (echoAlone) {
            ReplyCheck echo;
            echo.fault = ReplyFault::EchoOnly;
            echo.echoRemoved = true;
            step.dropped.push_back(echo);
        }
    }
    m_outstanding = false;
    m_previous = m_request;
    return step;
}

void ReplyAssembler::Drop(AssemblyStep& step, std::size_t from, std::size_t to)
{
    if (to <= from)
        return;
    const ByteFrame frame(m_buffer.begin() + static_cast<std::ptrdiff_t>(from), m_buffer.begin() + static_cast<std::ptrdiff_t>(to));
    ReplyCheck check;
    if (m_outstanding) {
        check = CheckReply(m_request, frame, false);
        if (check.IsAnswer() || check.echoRemoved)
            check.fault = ReplyFault::EchoOnly;
    } else if (frame.size() < modbus::kExceptionLength) {
        check.fault = ReplyFault::TooShort;
    } else {
        check.fault = CrcHolds(frame) ? ReplyFault::Unrequested : ReplyFault::BadCrc;
    }
    check.reply = frame;
    check.echoRemoved = false;
    check.exception = false;
    step.dropped.push_back(std::move(check));
}

void ReplyAssembler::TakeOff(AssemblyStep& step, std::size_t count)
{
    count = std::min(count, m_buffer.size());
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(count));
    step.used += count;
    m_takenForRequest += count;
}

// One pass over what is held: echo, answer, late frames and noise between
// them, left to right. Bytes that may still become an echo or an answer stay
// held until the silence; after it, only those that begin an answer of known
// length do.
AssemblyStep ReplyAssembler::Scan(bool atSilence)
{
    AssemblyStep step;
    step.state = m_outstanding ? Assembly::Waiting : Assembly::Idle;
    const std::size_t none = m_buffer.size();
    std::size_t noiseFrom = 0;
    std::size_t holdKnown = none; // first byte that begins an answer of known length
    std::size_t pos = 0;
    const auto identified = [&](std::size_t at, std::size_t length) {
        Drop(step, noiseFrom, at);
        pos = at + length;
        noiseFrom = pos;
        holdKnown = none;
    };

    while (pos < m_buffer.size()) {
        const Bytes rest(m_buffer.data() + pos, m_buffer.size() - pos);
        if (m_outstanding && !m_echoTaken && m_echoes != false) {
            if (IsShortPrefixOf(rest, m_request)) {
                // An echo on its way, unless it turns out to be the answer.
                holdKnown = std::min(holdKnown, pos);
            } else if (StartsWith(rest, m_request)) {
                if (!AnswerIsCopyOfRequest(m_request) || m_echoes == true || m_copyHeld) {
                    // A second copy of a write makes the first one the echo.
                    m_echoTaken = true;
                    m_echoes = true;
                    if (m_copyHeld) {
                        m_copyHeld = false;
                        identified(pos, 0);
                    } else {
                        identified(pos, m_request.size());
                        continue;
                    }
                } else {
                    // Answer or echo: only what follows, or the deadline, tells.
                    m_copyHeld = true;
                    identified(pos, m_request.size());
                    continue;
                }
            }
        }
        if (m_outstanding) {
            if (const auto answer = CompleteAnswer(m_request, rest)) {
                if (m_copyHeld) {
                    // An exception after a write's copy: the copy was the echo.
                    m_echoTaken = true;
                    m_echoes = true;
                    m_copyHeld = false;
                }
                // Only an answer that accounts for every byte since the
                // request tells that the line does not echo.
                if (!m_echoes && !m_echoTaken && pos == 0 && m_takenForRequest == 0)
                    m_echoes = false;
                Drop(step, noiseFrom, pos);
                TakeOff(step, pos + answer->reply.size());
                step.answer = *answer;
                step.answer.echoRemoved = m_echoTaken;
                step.state = Assembly::Answered;
                m_outstanding = false;
                m_previous = m_request;
                return step;
            }
            const AnswerStart start = StartOfAnswer(m_request, rest);
            if (start.plausible && start.length != 0 && rest.size() < start.length)
                holdKnown = std::min(holdKnown, pos);
        }
        if (!m_previous.empty()) {
            if (const auto late = CompleteAnswer(m_previous, rest)) {
                const std::size_t length = late->reply.size();
                Drop(step, noiseFrom, pos);
                ReplyCheck dropped = *late;
                dropped.fault = ReplyFault::Late;
                step.dropped.push_back(std::move(dropped));
                pos += length;
                noiseFrom = pos;
                holdKnown = none;
                continue;
            }
        }
        ++pos;
    }

    // Noise is dropped once something after it is known, or at the silence;
    // then only an answer of known length still on its way stays held. With
    // nothing outstanding, the silence ends every frame.
    std::size_t keepFrom = noiseFrom; // unbounded noise waits for the silence
    if (atSilence)
        keepFrom = m_outstanding ? holdKnown : none;
    Drop(step, noiseFrom, keepFrom);
    TakeOff(step, std::max(keepFrom == none ? m_buffer.size() : keepFrom, noiseFrom));
    return step;
}
