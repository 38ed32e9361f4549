/*
 * Drives the event-style master core from a blocking call. Transact submits a request, then reads
 * the line and feeds the bytes to the core until Settled stores the outcome. Meanwhile the core
 * calls back to drain the line, send, and set or cancel the deadline that Transact's loop watches.
 * Times passed to the core count from this object's construction.
 */
#include "line/RtuMaster.h"

#include <utility>

#include "serial/WireTime.h"

namespace {

std::optional<bool> EchoOfOption(EchoMode echo)
{
    if (echo == EchoMode::Auto)
        return std::nullopt;
    return echo == EchoMode::On;
}

MasterPolicy BlockingPolicy()
{
    MasterPolicy policy;
    policy.waitFromLastBit = true;
    policy.overdueCharacters = RtuMaster::kLongestFrame;
    return policy;
}

} // namespace

// m_core receives *this while members are still being built, so the clock and epoch that Now()
// reads must stay declared before it.
RtuMaster::RtuMaster(Line& line, const Clock& clock, MasterOptions options, const LineSettings& settings)
    : m_line(line)
    , m_clock(clock)
    , m_options(options)
    , m_settings(settings)
    , m_epoch(clock.Now())
    , m_core(*this, BlockingPolicy(), EndOfFrameSilence(settings.BitsPerCharacter(), settings.baud),
             settings.BitsPerCharacter(), settings.baud)
{
    m_core.SetEvents(this);
    LineOpened();
}

void RtuMaster::LineChanged(const LineSettings& settings)
{
    // Only bytes that cannot begin an answer of known length wait for the
    // silence; in another mode a late answer can only come as noise.
    const auto silence = EndOfFrameSilence(settings.BitsPerCharacter(), settings.baud);
    // Compared before m_settings is overwritten, or a new mode would look like the old one.
    if (settings != m_settings)
        m_core.ModeChanged(silence, settings.BitsPerCharacter(), settings.baud);
    else
        m_core.SetSilence(silence);
    m_settings = settings;
}

void RtuMaster::LineOpened()
{
    m_core.LineOpened(m_line.NumbersAnswers(), EchoOfOption(m_options.echo));
}

ArrivalTime RtuMaster::Since(TimePoint at) const
{
    return std::chrono::duration_cast<ArrivalTime>(at - m_epoch);
}

bool RtuMaster::Drain()
{
    for (;;) {
        // A deadline of now takes what is already waiting; reading repeats until nothing comes.
        const ByteFrame waiting = m_line.Read(m_clock.Now());
        if (waiting.empty())
            return true;
        m_core.Feed(waiting, Since(m_clock.Now()));
    }
}

bool RtuMaster::Send(const ByteFrame& frame)
{
    return !m_line.Broken() && m_line.Write(frame);
}

void RtuMaster::Settled(const MasterCore::Request& /*request*/, const Exchange& exchange)
{
    m_result = exchange;
}

Exchange RtuMaster::Transact(const ByteFrame& request)
{
    return Transact(request, m_options.timeout, m_options.retries);
}

Exchange RtuMaster::Transact(const ByteFrame& request, std::chrono::microseconds replyWait, int retries, Retry retry)
{
    // Cleared before Submit, which must leave a deadline or a result behind for the loop.
    m_result.reset();
    m_deadline.reset();
    MasterCore::Request submitted {request, replyWait, std::max(retries, 0), false, 0};
    submitted.retryAfterSilence = retry == Retry::AfterAnyMiss;
    m_core.Submit(std::move(submitted));
    while (!m_result) {
        if (!m_deadline) {
            // Nothing on the line and nothing settled: no wait to end it.
            m_core.LineLost(QStringLiteral("no request on the line"));
            break;
        }
        const TimePoint now = m_clock.Now();
        if (now >= *m_deadline) {
            // Cleared first, so that a new deadline set during Deadline() survives.
            m_deadline.reset();
            m_core.Deadline();
            continue;
        }
        // Until the deadline, or until the line falls quiet after bytes that
        // are still arriving.
        const ReplyAssembler& assembler = m_core.Assembler();
        // With the last byte at 100 ms and a silence of 4 ms, quiet falls at 104 ms; a deadline at
        // 102 ms would end the read sooner.
        const TimePoint quietAt = m_epoch + assembler.LastArrival() + assembler.Silence();
        const bool arriving = assembler.Held() > 0 && quietAt > now;
        const ByteFrame chunk = m_line.Read(arriving ? std::min(quietAt, *m_deadline) : *m_deadline);
        if (!chunk.empty())
            m_core.Feed(chunk, Since(m_clock.Now()));
        else if (m_line.Broken())
            m_core.LineLost(m_line.ErrorText());
        else
            m_core.EndOfFrame(Since(m_clock.Now()));
    }
    // An empty Exchange stands in if the core settled nothing.
    return m_result.value_or(Exchange {});
}
