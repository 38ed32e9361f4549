#include "cli/RtuMaster.h"

#include "protocol/ModbusCodes.h"

#include <algorithm>

namespace {

constexpr double kSilenceCharacters = 3.5;

bool IsPrefix(const ByteFrame& bytes, const ByteFrame& of)
{
    return bytes.size() <= of.size() && std::equal(bytes.begin(), bytes.end(), of.begin());
}

bool StartsWith(const ByteFrame& bytes, const ByteFrame& prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

RtuMaster::RtuMaster(Line& line, const Clock& clock, MasterOptions options, const LineSettings& settings)
    : m_line(line)
    , m_clock(clock)
    , m_options(options)
{
    if (options.echo != EchoMode::Auto)
        m_echoes = options.echo == EchoMode::On;
    LineChanged(settings);
}

void RtuMaster::LineChanged(const LineSettings& settings)
{
    m_settings = settings;
    const auto character = settings.WireTime(1);
    const auto silence = std::chrono::duration_cast<std::chrono::microseconds>(character * kSilenceCharacters);
    m_silence = std::max<std::chrono::microseconds>(silence, kSilenceFloor);
}

std::optional<bool> RtuMaster::LineEchoes() const
{
    return m_echoes;
}

Exchange RtuMaster::Transact(const ByteFrame& request)
{
    return Transact(request, m_options.timeout, m_options.retries);
}

Exchange RtuMaster::Transact(const ByteFrame& request, std::chrono::microseconds replyWait, int retries)
{
    Exchange result;
    for (int attempt = 0; attempt <= std::max(retries, 0); ++attempt) {
        result = Attempt(request, replyWait);
        result.attempts = attempt + 1;
        // An exception is an answer too: asking again would get it again.
        if (result.status != ExchangeStatus::NoReply && result.status != ExchangeStatus::BadReply)
            break;
    }
    return result;
}

Exchange RtuMaster::Attempt(const ByteFrame& request, std::chrono::microseconds replyWait)
{
    Exchange failed;
    m_line.DiscardInput();
    if (!m_line.Write(request)) {
        failed.status = ExchangeStatus::LineFailed;
        failed.lineError = m_line.ErrorText();
        return failed;
    }
    // The reply cannot start before the request has left the wire.
    const TimePoint deadline = m_clock.Now() + m_settings.WireTime(request.size()) + replyWait;

    ByteFrame received;
    TimePoint lastByte {};
    bool echoSeen = false;
    bool copyPending = false; // a write's copy came: the answer, unless more follows
    for (;;) {
        const TimePoint waitUntil = received.empty() || copyPending ? deadline : lastByte + m_silence;
        const ByteFrame chunk = m_line.Read(waitUntil);
        if (chunk.empty()) {
            if (m_line.Broken()) {
                failed.status = ExchangeStatus::LineFailed;
                failed.lineError = m_line.ErrorText();
                return failed;
            }
            if (received.empty()) {
                failed.status = ExchangeStatus::NoReply;
                failed.fault = echoSeen ? ReplyFault::EchoOnly : ReplyFault::Empty;
                return failed;
            }
            if (copyPending) // nothing after the copy: it was the answer
                return Finish(CheckReply(request, received, false), request, received, false);
            const ReplyCheck check = JudgeAtSilence(request, received, !echoSeen);
            if (check.fault == ReplyFault::EchoOnly) {
                echoSeen = true;
                m_echoes = m_echoes.value_or(true);
                received.clear();
                continue;
            }
            return Finish(check, request, received, true);
        }

        received.insert(received.end(), chunk.begin(), chunk.end());
        lastByte = m_clock.Now();
        if (copyPending) {
            // More after a write's copy: the copy was the echo.
            copyPending = false;
            m_echoes = m_echoes.value_or(true);
        }
        if (received.size() > kLongestFrame + request.size())
            return Finish(JudgeAtSilence(request, received, !echoSeen), request, received, true);

        // Once the echo has come, the next copy of a write is its answer.
        switch (Assess(request, received, !echoSeen)) {
        case Progress::NeedMore:
            break;
        case Progress::EchoAlone:
            echoSeen = true;
            m_echoes = m_echoes.value_or(true);
            received.clear();
            break;
        case Progress::CopyOfWrite:
            copyPending = true;
            break;
        case Progress::Complete: {
            const ReplyCheck check = CheckReply(request, received, !echoSeen && m_echoes.value_or(false));
            if (check.IsAnswer())
                return Finish(check, request, received, true);
            // Not an answer at its length: noise may lead it, so the
            // silence decides.
            break;
        }
        }
    }
}

RtuMaster::Progress RtuMaster::Assess(const ByteFrame& request, const ByteFrame& received, bool echoAhead) const
{
    ByteFrame body = received;
    if (echoAhead && m_echoes != false) {
        if (received.size() < request.size() && IsPrefix(received, request))
            return Progress::NeedMore; // an echo on its way, or a reply that will show itself
        if (received.size() == request.size() && received == request) {
            if (!AnswerIsCopyOfRequest(request) || m_echoes == true)
                return Progress::EchoAlone;
            return Progress::CopyOfWrite;
        }
        if (StartsWith(received, request))
            body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(request.size()));
    }
    const std::size_t expected = ExpectedReplyLength(request, body);
    return expected != 0 && body.size() >= expected ? Progress::Complete : Progress::NeedMore;
}

ReplyCheck RtuMaster::JudgeAtSilence(const ByteFrame& request, const ByteFrame& received, bool echoAhead) const
{
    const bool echoes = echoAhead && m_echoes.value_or(false);
    ReplyCheck check = CheckReply(request, received, echoes);
    if (check.IsAnswer() || check.fault == ReplyFault::EchoOnly)
        return check;

    // Noise ahead of the reply (a bus turning round): try the last bytes as
    // the reply. A copy of a write is never taken this way, since it may be
    // the echo behind the noise.
    for (const std::size_t length : {ExpectedReplyLength(request, {request[0], request[1]}), modbus::kExceptionLength}) {
        if (length == 0 || received.size() <= length)
            continue;
        const ByteFrame tail(received.end() - static_cast<std::ptrdiff_t>(length), received.end());
        if (tail == request)
            continue;
        ReplyCheck tailCheck = CheckReply(request, tail, echoes);
        if (tailCheck.IsAnswer())
            return tailCheck;
    }
    return check;
}

Exchange RtuMaster::Finish(const ReplyCheck& check, const ByteFrame& request, const ByteFrame& received, bool learn)
{
    Exchange result;
    result.fault = check.fault;
    if (!check.IsAnswer()) {
        result.status = ExchangeStatus::BadReply;
        result.reply = received;
        return result;
    }
    // Only an answer that accounts for every byte received tells whether the
    // line echoes; one found behind noise does not.
    const std::size_t judged = check.reply.size() + (check.echoRemoved ? request.size() : 0);
    if (learn && !m_echoes && judged == received.size())
        m_echoes = check.echoRemoved;
    result.reply = check.reply;
    result.status = check.exception ? ExchangeStatus::Exception : ExchangeStatus::Answer;
    result.exceptionCode = check.exceptionCode;
    return result;
}
