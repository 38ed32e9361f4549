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

// Whether the answers to two requests can look alike: the same unit (station
// 0 is answered under any unit's own address) and function, and what the
// answer carries of the request: a read's register count, a write's address
// and value (or count). An exception carries nothing of it, so the answers
// of one function always can; WouldConfuse leaves that to the scan, which
// drops such an exception as late rather than take it.
bool AnswersAlike(const ByteFrame& a, const ByteFrame& b)
{
    constexpr std::size_t kFields = 6; // station, function, two words
    if (a.size() < kFields || b.size() < kFields || a[1] != b[1])
        return false;
    if (a[0] != 0 && b[0] != 0 && a[0] != b[0])
        return false;
    switch (a[1]) {
    case modbus::kReadHolding: return a[4] == b[4] && a[5] == b[5];
    case modbus::kWriteSingle:
    case modbus::kWriteMultiple: return std::equal(a.begin() + 2, a.begin() + kFields, b.begin() + 2);
    default: return true;
    }
}

// More owed than this and the oldest are let go: a scan of every station
// owes one answer a station, and no more than that can be out at once.
constexpr std::size_t kMostOwed = 512;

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
    ForgetOwed();
}

void ReplyAssembler::Owe(const ByteFrame& request, ArrivalTime sent)
{
    if (request.size() < 2)
        return;
    const auto later = std::find_if(m_owed.begin(), m_owed.end(), [sent](const OwedAnswer& o) { return o.sent > sent; });
    m_owed.insert(later, OwedAnswer {request, sent});
    if (m_owed.size() > kMostOwed)
        m_owed.erase(m_owed.begin(), m_owed.end() - static_cast<std::ptrdiff_t>(kMostOwed));
    ++m_owedChanges;
}

void ReplyAssembler::ForgetOwed()
{
    if (m_owed.empty())
        return;
    m_owed.clear();
    ++m_owedChanges;
}

void ReplyAssembler::ExpireOwed(ArrivalTime now)
{
    const auto kept = std::remove_if(m_owed.begin(), m_owed.end(),
                                     [now](const OwedAnswer& o) { return now - o.sent > kLatestAnswer; });
    if (kept == m_owed.end())
        return;
    m_owed.erase(kept, m_owed.end());
    ++m_owedChanges;
}

void ReplyAssembler::SettleOwed(std::uint8_t station)
{
    const auto kept = std::remove_if(m_owed.begin(), m_owed.end(), [station](const OwedAnswer& o) {
        return o.request[0] == 0 || station == 0 || o.request[0] == station;
    });
    if (kept == m_owed.end())
        return;
    m_owed.erase(kept, m_owed.end());
    ++m_owedChanges;
}

bool ReplyAssembler::WouldConfuse(const ByteFrame& request, ArrivalTime now) const
{
    return std::any_of(m_owed.begin(), m_owed.end(), [&](const OwedAnswer& o) {
        return now - o.sent <= kLatestAnswer && AnswersAlike(o.request, request);
    });
}

std::optional<ReplyCheck> ReplyAssembler::OwedAnswerIn(std::span<const std::uint8_t> rest) const
{
    for (const OwedAnswer& owed : m_owed) {
        if (auto answer = CompleteAnswer(owed.request, rest))
            return answer;
    }
    return std::nullopt;
}

void ReplyAssembler::SettleOwedBy(const ReplyCheck& late)
{
    // Only an answer that one owed request alone can have is known to be
    // its: then that request and everything its unit owed from before are
    // settled, as the unit answers in order.
    std::optional<std::size_t> only;
    for (std::size_t k = 0; k < m_owed.size(); ++k) {
        if (!CompleteAnswer(m_owed[k].request, late.reply))
            continue;
        if (only)
            return;
        only = k;
    }
    if (!only)
        return;
    const std::uint8_t station = m_owed[*only].request[0];
    const ArrivalTime sent = m_owed[*only].sent;
    const auto kept = std::remove_if(m_owed.begin(), m_owed.end(), [&](const OwedAnswer& o) {
        return o.sent <= sent && (o.request[0] == station || o.request[0] == 0 || station == 0);
    });
    m_owed.erase(kept, m_owed.end());
    ++m_owedChanges;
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
    m_sent = sent;
    m_spoiltAnswer = false;
    ExpireOwed(sent);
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
    // Its answer, or the answer to a write's copy, may still be on its way.
    if (!m_spoiltAnswer)
        Owe(m_request, m_sent);
    return step;
}

void ReplyAssembler::Drop(AssemblyStep& step, std::size_t from, std::size_t to)
{
    if (to <= from)
        return;
    const ByteFrame frame(m_buffer.begin() + static_cast<std::ptrdiff_t>(from), m_buffer.begin() + static_cast<std::ptrdiff_t>(to));
    ReplyCheck check;
    if (m_outstanding) {
        // A frame that begins as the answer does (station, function, byte
        // count), spoilt or cut short, is the unit's answer: it owes nothing
        // more for this request. An exception's beginning names no request.
        constexpr std::size_t kAnswerHead = 3;
        const bool answerHead = frame.size() >= kAnswerHead && (frame[1] & modbus::kExceptionBit) == 0 &&
                                StartOfAnswer(m_request, frame).plausible;
        m_spoiltAnswer = m_spoiltAnswer || answerHead;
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
    const auto dropLate = [&](ReplyCheck late) {
        const std::size_t length = late.reply.size();
        Drop(step, noiseFrom, pos);
        late.fault = ReplyFault::Late;
        step.dropped.push_back(std::move(late));
        pos += length;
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
                // An answer that an owed request can have too may be its:
                // taking it could show one request's values as another's.
                if (auto owed = OwedAnswerIn(rest)) {
                    dropLate(std::move(*owed));
                    continue;
                }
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
                // The unit answers in order: nothing it owed from before can
                // still come.
                SettleOwed(answer->reply[0]);
                return step;
            }
            const AnswerStart start = StartOfAnswer(m_request, rest);
            if (start.plausible && start.length != 0 && rest.size() < start.length)
                holdKnown = std::min(holdKnown, pos);
        }
        if (auto late = OwedAnswerIn(rest)) {
            SettleOwedBy(*late);
            dropLate(std::move(*late));
            continue;
        }
        if (auto late = m_previous.empty() ? std::nullopt : CompleteAnswer(m_previous, rest)) {
            dropLate(std::move(*late));
            continue;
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
