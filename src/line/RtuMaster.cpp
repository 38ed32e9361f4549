#include "line/RtuMaster.h"

#include "line/LineStep.h"
#include "protocol/ModbusCodes.h"
#include "serial/WireTime.h"

#include <algorithm>

namespace {

std::optional<bool> EchoOfOption(EchoMode echo)
{
    if (echo == EchoMode::Auto)
        return std::nullopt;
    return echo == EchoMode::On;
}

bool IsWrite(const ByteFrame& request)
{
    return request.size() >= 2 && (request[1] == modbus::kWriteSingle || request[1] == modbus::kWriteMultiple);
}

// What a settled step says, as the commands see it. Frames dropped while the
// request was outstanding explain an attempt that got no answer.
Exchange ExchangeOf(const AssemblyStep& step, const std::vector<ReplyCheck>& dropped)
{
    Exchange result;
    switch (step.state) {
    case Assembly::Answered:
        result.status = step.answer.exception ? ExchangeStatus::Exception : ExchangeStatus::Answer;
        result.reply = step.answer.reply;
        result.fault = ReplyFault::None;
        result.exceptionCode = step.answer.exceptionCode;
        return result;
    case Assembly::CopyOnly:
        result.status = ExchangeStatus::CopyOnly;
        result.reply = step.answer.reply;
        result.fault = ReplyFault::EchoOnly;
        return result;
    default: break;
    }
    const auto last = std::find_if(dropped.rbegin(), dropped.rend(), [](const ReplyCheck& d) { return !d.reply.empty(); });
    if (last != dropped.rend()) {
        result.status = ExchangeStatus::BadReply;
        result.reply = last->reply;
        result.fault = last->fault;
        return result;
    }
    const bool echoAlone = std::any_of(dropped.begin(), dropped.end(), [](const ReplyCheck& d) { return d.fault == ReplyFault::EchoOnly; });
    result.status = ExchangeStatus::NoReply;
    result.fault = echoAlone ? ReplyFault::EchoOnly : ReplyFault::Empty;
    return result;
}

} // namespace

RtuMaster::RtuMaster(Line& line, const Clock& clock, MasterOptions options, const LineSettings& settings)
    : m_line(line)
    , m_clock(clock)
    , m_options(options)
    , m_epoch(clock.Now())
{
    LineChanged(settings);
    LineOpened();
}

void RtuMaster::LineChanged(const LineSettings& settings)
{
    // In another mode a late answer can only come as noise.
    if (settings != m_settings) {
        m_assembler.ForgetOwed();
        StoreOwed();
    }
    m_settings = settings;
    // Only bytes that cannot begin an answer of known length wait for it.
    m_assembler.SetSilence(EndOfFrameSilence(settings.BitsPerCharacter(), settings.baud));
}

void RtuMaster::LineOpened()
{
    m_assembler.ResetLine(EchoOfOption(m_options.echo));
    if (m_ledger) {
        const ArrivalTime now = Since(m_clock.Now());
        for (const OwedAnswer& owed : m_ledger->Load(now))
            m_assembler.Owe(owed.request, owed.sent);
    }
    m_storedOwed = m_assembler.OwedChanges();
}

void RtuMaster::StoreOwed()
{
    if (!m_ledger || m_assembler.OwedChanges() == m_storedOwed)
        return;
    m_ledger->Store(m_assembler.Owed(), Since(m_clock.Now()));
    m_storedOwed = m_assembler.OwedChanges();
}

std::optional<Exchange> RtuMaster::KeepInStep(const ByteFrame& request, std::chrono::microseconds replyWait, int& stepReads)
{
    const StepNeed need = InStepRead(m_assembler, request, Since(m_clock.Now()));
    if (!need.needed)
        return std::nullopt;
    Exchange step;
    if (need.read) {
        ++stepReads;
        step = Attempt(*need.read, replyWait);
        StoreOwed();
        // Any answer of the unit to it, an exception too, comes after all
        // it owed from before.
        if (step.status == ExchangeStatus::Answer || step.status == ExchangeStatus::Exception)
            return std::nullopt;
        if (step.status == ExchangeStatus::LineFailed)
            return step;
        // Something garbled answered: the unit is there, or two are. That is
        // no silence, and a caller must not take the station for free.
        if (step.status == ExchangeStatus::BadReply && step.fault != ReplyFault::Late) {
            step.outOfStep = true;
            return step;
        }
    }
    // A late answer that came meanwhile is the unit's, only too slow.
    Exchange unanswered;
    unanswered.status = ExchangeStatus::NoReply;
    unanswered.fault = step.fault == ReplyFault::Late ? ReplyFault::Late : ReplyFault::Empty;
    unanswered.outOfStep = true;
    return unanswered;
}

ArrivalTime RtuMaster::Since(TimePoint at) const
{
    return std::chrono::duration_cast<ArrivalTime>(at - m_epoch);
}

Exchange RtuMaster::Transact(const ByteFrame& request)
{
    return Transact(request, m_options.timeout, m_options.retries);
}

Exchange RtuMaster::Transact(const ByteFrame& request, std::chrono::microseconds replyWait, int retries)
{
    // A write whose answer went missing may have been carried out: sending it
    // again could apply it twice, so only the caller, after reading it back,
    // may send it again.
    const int attempts = IsWrite(request) ? 1 : std::max(retries, 0) + 1;
    Exchange result;
    int stepReads = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (auto unsent = KeepInStep(request, replyWait, stepReads)) {
            result = std::move(*unsent);
        } else {
            result = Attempt(request, replyWait);
            if (m_line.NumbersAnswers())
                m_assembler.ForgetOwed();
            StoreOwed();
        }
        result.attempts = attempt + 1;
        result.stepReads = stepReads;
        // An exception is an answer too: asking again would get it again.
        if (result.status != ExchangeStatus::NoReply && result.status != ExchangeStatus::BadReply)
            break;
    }
    return result;
}

void RtuMaster::TakeWaiting()
{
    for (;;) {
        const ByteFrame waiting = m_line.Read(m_clock.Now());
        if (waiting.empty())
            return;
        const AssemblyStep step = m_assembler.Feed(waiting, Since(m_clock.Now()));
        if (m_observer)
            m_observer->Stepped(step, Since(m_clock.Now()));
    }
}

Exchange RtuMaster::Attempt(const ByteFrame& request, std::chrono::microseconds replyWait)
{
    Exchange failed;
    failed.status = ExchangeStatus::LineFailed;
    TakeWaiting();
    if (m_line.Broken() || !m_line.Write(request)) {
        failed.lineError = m_line.ErrorText();
        return failed;
    }
    // The time-out runs from the request's last bit: the answer cannot start
    // before it has left the wire.
    const TimePoint sent = m_clock.Now() + m_settings.WireTime(request.size());
    const TimePoint deadline = sent + replyWait;
    // An answer still arriving at the deadline is waited for, within reason.
    const TimePoint bound = deadline + m_settings.WireTime(kLongestFrame + request.size());
    const AssemblyStep leftovers = m_assembler.Begin(request, Since(sent));
    if (m_observer)
        m_observer->Began(request, Since(sent - m_settings.WireTime(request.size())), leftovers);

    std::vector<ReplyCheck> dropped;
    const auto keep = [this, &dropped](const AssemblyStep& step) {
        dropped.insert(dropped.end(), step.dropped.begin(), step.dropped.end());
        if (m_observer)
            m_observer->Stepped(step, Since(m_clock.Now()));
    };
    for (;;) {
        const TimePoint now = m_clock.Now();
        const TimePoint quietAt = m_epoch + m_assembler.LastArrival() + m_assembler.Silence();
        const bool arriving = m_assembler.Held() > 0 && quietAt > now;
        if (now >= deadline && (!arriving || now >= bound)) {
            const AssemblyStep step = m_assembler.Expire();
            keep(step);
            return ExchangeOf(step, dropped);
        }
        const TimePoint until = arriving ? (now >= deadline ? std::min(quietAt, bound) : std::min(quietAt, deadline)) : deadline;
        const ByteFrame chunk = m_line.Read(until);
        if (chunk.empty() && m_line.Broken()) {
            failed.lineError = m_line.ErrorText();
            return failed;
        }
        const AssemblyStep step = chunk.empty() ? m_assembler.Quiet(Since(m_clock.Now())) : m_assembler.Feed(chunk, Since(m_clock.Now()));
        keep(step);
        if (step.Settled())
            return ExchangeOf(step, dropped);
    }
}
