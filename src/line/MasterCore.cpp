#include "line/MasterCore.h"

#include "line/LineStep.h"
#include "protocol/ModbusCodes.h"
#include "serial/WireTime.h"

#include <algorithm>

namespace {

bool IsWrite(const ByteFrame& request)
{
    return request.size() >= 2 && (request[1] == modbus::kWriteSingle || request[1] == modbus::kWriteMultiple);
}

// What a settled step says, as the callers see it. Frames dropped while the
// frame was on the line explain an attempt that got no answer.
Exchange ExchangeOf(const AssemblyStep& step, const std::vector<ReplyCheck>& dropped)
{
    Exchange result;
    switch (step.state) {
    case Assembly::Answered:
        result.status = step.answer.exception ? ExchangeStatus::Exception : ExchangeStatus::Answer;
        result.reply = step.answer.reply;
        result.answer = step.answer;
        result.fault = ReplyFault::None;
        result.exceptionCode = step.answer.exceptionCode;
        return result;
    case Assembly::CopyOnly:
        result.status = ExchangeStatus::CopyOnly;
        result.reply = step.answer.reply;
        result.answer = step.answer;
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

MasterCore::MasterCore(Driver& driver, MasterPolicy policy, std::chrono::microseconds silence, double bitsPerCharacter,
                       std::int32_t baud)
    : m_driver(driver)
    , m_policy(policy)
    , m_events(&m_noEvents)
    , m_assembler(silence)
    , m_bitsPerCharacter(bitsPerCharacter)
    , m_baud(baud)
{
}

std::chrono::microseconds MasterCore::WireTime(std::size_t characters) const
{
    if (m_baud <= 0)
        return std::chrono::microseconds(0);
    return ::WireTime(characters, m_bitsPerCharacter, m_baud);
}

const ByteFrame* MasterCore::FrameOnLine() const
{
    return m_onLine ? &m_onLine->request.frame : nullptr;
}

void MasterCore::Submit(Request request)
{
    OnLine entry;
    entry.request = std::move(request);
    if (entry.request.ahead) {
        const auto behind = std::find_if(m_queue.begin(), m_queue.end(), [](const OnLine& queued) { return !queued.request.ahead; });
        m_queue.insert(behind, std::move(entry));
    } else {
        m_queue.push_back(std::move(entry));
    }
    Pump();
}

// Every way into the core ends here, and nothing within it comes back: a
// request settled from within an event may submit the next, and the loop
// below sends it, never a call nested in the one that settled.
void MasterCore::Pump()
{
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_onLine && !m_holding && !m_queue.empty()) {
        m_onLine = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_onLine->attempts;
        Transmit();
    }
    m_pumping = false;
}

void MasterCore::Transmit()
{
    // What the line holds now came before this frame and cannot answer it.
    if (!m_driver.Drain()) {
        if (m_onLine)
            LineLost(m_driver.ErrorText());
        return;
    }
    if (!m_onLine)
        return;
    OnLine& progress = *m_onLine;
    const StepNeed need = InStepRead(m_assembler, progress.request.frame, Now());
    if (!need.needed) {
        progress.stepRead = false;
        SendFrame(progress.request.frame);
        return;
    }
    if (!need.read) {
        // Every length is owed: nothing can tell this answer apart.
        Exchange unsent;
        unsent.outOfStep = true;
        Unsent(unsent);
        return;
    }
    m_events->StepReadFirst(progress.request);
    ++progress.stepReads;
    progress.stepRead = true;
    SendFrame(*need.read);
}

bool MasterCore::SendFrame(const ByteFrame& frame)
{
    // The driver may close the line from within a send it could not make.
    if (!m_driver.Send(frame)) {
        LineLost(m_driver.ErrorText());
        return false;
    }
    if (!m_onLine)
        return false;
    OnLine& progress = *m_onLine;
    progress.onWire = true;
    progress.overdue = false;
    progress.bounded = false;
    progress.dropped.clear();
    // Beginning a frame never answers it: only its leftovers are judged,
    // under the frame before. A wait from the last bit starts when the
    // frame has left the wire.
    const ArrivalTime handed = Now();
    const auto onWire = m_policy.waitFromLastBit ? WireTime(frame.size()) : std::chrono::microseconds(0);
    progress.waitFrom = handed + onWire;
    const AssemblyStep leftovers = m_assembler.Begin(frame, progress.waitFrom);
    if (m_observer)
        m_observer->Began(frame, handed, leftovers);
    for (const ReplyCheck& dropped : leftovers.dropped)
        m_events->Judged(dropped);
    m_driver.WakeForDeadline(onWire + progress.request.wait);
    m_events->Sent(progress.request, frame, progress.stepRead);
    return true;
}

void MasterCore::Feed(const ByteFrame& bytes, ArrivalTime at)
{
    Take(m_assembler.Feed(bytes, at));
    Pump();
}

void MasterCore::EndOfFrame(ArrivalTime now)
{
    // Bytes that cannot begin an answer are dropped; an answer never waits
    // for this, it is taken the moment it is complete.
    Take(m_assembler.Quiet(now));
    if (m_onLine && m_onLine->overdue)
        Expire();
    Pump();
}

void MasterCore::Take(const AssemblyStep& step)
{
    if (m_observer)
        m_observer->Stepped(step, Now());
    for (const ReplyCheck& dropped : step.dropped) {
        if (m_onLine)
            m_onLine->dropped.push_back(dropped);
        m_events->Judged(dropped);
    }
    if (m_onLine && m_onLine->onWire && step.Settled())
        Conclude(step);
}

void MasterCore::Deadline()
{
    if (!m_onLine || !m_onLine->onWire)
        return;
    OnLine& progress = *m_onLine;
    if (progress.request.complete && !progress.bounded) {
        BegunBy(progress);
        return;
    }
    // An answer still coming in at the deadline is waited for until the line
    // is quiet (and, by the policy, no longer than a longest frame): a slow
    // line gets its verdict, not a false "no answer".
    const bool arriving = m_assembler.Held() > 0 && Now() - m_assembler.LastArrival() < m_assembler.Silence();
    if (arriving && !progress.bounded) {
        progress.overdue = true;
        if (m_policy.overdueCharacters) {
            progress.bounded = true;
            m_driver.WakeForDeadline(WireTime(*m_policy.overdueCharacters + progress.request.frame.size()));
        }
        return;
    }
    Expire();
    Pump();
}

void MasterCore::BegunBy(OnLine& progress)
{
    // Bytes the silence has ended that cannot begin an answer go now; what
    // may still begin one is waited for until the answer must be complete,
    // counted from where the wait began, not from this (late) call.
    Take(m_assembler.Quiet(Now()));
    if (m_assembler.Held() > 0) {
        progress.bounded = true;
        const auto left = progress.waitFrom + *progress.request.complete - Now();
        m_driver.WakeForDeadline(std::max(left, std::chrono::microseconds(0)));
        return;
    }
    Expire();
    Pump();
}

void MasterCore::Expire()
{
    const AssemblyStep step = m_assembler.Expire();
    if (m_observer)
        m_observer->Stepped(step, Now());
    for (const ReplyCheck& dropped : step.dropped) {
        m_onLine->dropped.push_back(dropped);
        m_events->Judged(dropped);
    }
    Conclude(step);
}

void MasterCore::Conclude(const AssemblyStep& step)
{
    m_driver.CancelDeadline();
    if (step.state == Assembly::Answered || step.state == Assembly::CopyOnly) {
        if (step.state == Assembly::CopyOnly)
            m_events->CopyOnly(m_onLine->request, step.answer.reply);
        Answered(step);
        return;
    }
    Missed(ExchangeOf(step, m_onLine->dropped));
}

void MasterCore::Answered(const AssemblyStep& step)
{
    OnLine progress = std::move(*m_onLine);
    progress.onWire = false;
    if (progress.stepRead) {
        // In step again: any answer to the read, an exception too, comes
        // after all the unit owed from before. The request goes out now,
        // ahead of the queue.
        StoreOwed();
        m_events->Judged(step.answer);
        m_events->StepAnswered(progress.request, step.answer);
        progress.stepRead = false;
        m_onLine = std::move(progress);
        Transmit();
        return;
    }
    m_onLine.reset();
    StoreOwed();
    m_events->Judged(step.answer);
    Settle(progress, ExchangeOf(step, progress.dropped));
}

void MasterCore::Missed(Exchange exchange)
{
    OnLine progress = std::move(*m_onLine);
    progress.onWire = false;
    m_onLine.reset();
    StoreOwed();
    m_events->Unanswered(progress.request);
    if (m_policy.quietAfterMiss > std::chrono::microseconds(0)) {
        // A request that wanted its answer sooner waits as much less for a late one.
        m_holding = true;
        m_driver.HoldLine(std::min(m_policy.quietAfterMiss, progress.request.wait));
    }
    if (progress.stepRead) {
        // Still out of step: the request cannot be told from what is owed.
        // Garbled bytes are no silence: the unit is there, or two are.
        if (exchange.status != ExchangeStatus::BadReply || exchange.fault == ReplyFault::Late) {
            const bool late = exchange.fault == ReplyFault::Late;
            exchange = Exchange {};
            exchange.fault = late ? ReplyFault::Late : ReplyFault::Empty;
        }
        exchange.outOfStep = true;
    }
    m_onLine = std::move(progress);
    Unsent(std::move(exchange));
}

void MasterCore::Unsent(Exchange exchange)
{
    OnLine progress = std::move(*m_onLine);
    m_onLine.reset();
    progress.onWire = false;
    progress.stepRead = false;
    // A read is asked again, a step read first if it must be. A write whose
    // answer went missing may have been carried out: sending it again could
    // apply it twice. An exception is an answer, never asked again.
    const bool again = !IsWrite(progress.request.frame) &&
                       (exchange.status == ExchangeStatus::BadReply ||
                        (exchange.status == ExchangeStatus::NoReply && progress.request.retryAfterSilence)) &&
                       progress.attempts < progress.request.retries + 1;
    if (again)
        m_queue.push_front(std::move(progress));
    else
        Settle(progress, std::move(exchange));
}

void MasterCore::Settle(const OnLine& progress, Exchange exchange)
{
    exchange.attempts = progress.attempts;
    exchange.stepReads = progress.stepReads;
    m_events->Settled(progress.request, exchange);
}

void MasterCore::LineLost(const QString& why)
{
    SettleAll(why);
}

void MasterCore::SettleAll(const QString& why)
{
    // A request submitted from within these events waits for the line to
    // be opened again, or for the loop that sends already running.
    const bool pumping = m_pumping;
    m_pumping = true;
    std::vector<OnLine> given;
    if (m_onLine)
        given.push_back(std::move(*m_onLine));
    m_onLine.reset();
    for (OnLine& queued : m_queue)
        given.push_back(std::move(queued));
    m_queue.clear();
    m_driver.CancelDeadline();
    Exchange failed;
    failed.status = ExchangeStatus::LineFailed;
    failed.lineError = why;
    for (const OnLine& progress : given)
        Settle(progress, failed);
    m_pumping = pumping;
}

void MasterCore::UseLedger(std::optional<OwedLedger> ledger)
{
    m_ledger = std::move(ledger);
}

void MasterCore::LineOpened(bool numbersAnswers, std::optional<bool> echoes)
{
    m_numbersAnswers = numbersAnswers;
    m_holding = false;
    m_assembler.ResetLine(echoes);
    if (m_ledger && !numbersAnswers) {
        for (const OwedAnswer& owed : m_ledger->Load(Now()))
            m_assembler.Owe(owed.request, owed.sent);
    }
    m_storedOwed = m_assembler.OwedChanges();
    Pump();
}

void MasterCore::LineClosing(const QString& why)
{
    // What was on the line is owed as any answer that missed its deadline,
    // for the program that opens the line next.
    if (m_onLine && m_onLine->onWire)
        m_assembler.Expire();
    StoreOwed();
    m_holding = false;
    SettleAll(why);
}

void MasterCore::ModeChanged(std::chrono::microseconds silence, double bitsPerCharacter, std::int32_t baud)
{
    m_assembler.ForgetOwed();
    StoreOwed();
    m_assembler.SetSilence(silence);
    m_bitsPerCharacter = bitsPerCharacter;
    m_baud = baud;
}

void MasterCore::LineFree()
{
    m_holding = false;
    Pump();
}

void MasterCore::StoreOwed()
{
    if (m_numbersAnswers)
        m_assembler.ForgetOwed();
    if (!m_ledger || m_assembler.OwedChanges() == m_storedOwed)
        return;
    m_ledger->Store(m_assembler.Owed(), Now());
    m_storedOwed = m_assembler.OwedChanges();
}
