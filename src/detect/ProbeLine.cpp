#include "detect/ProbeLine.h"

#include "serial/WireTime.h"
#include "serial/cComm.h"

namespace {

// OpenComm's answer when the rate has no line code.
constexpr std::int32_t kRateWithoutLineCode = 3;

// A probe is asked once per mode (the next mode is the next try), from its
// send, and nothing holds the line after a miss: the step moves on.
MasterPolicy ProbePolicy()
{
    MasterPolicy policy;
    policy.waitFromLastBit = false;
    return policy;
}

} // namespace

ProbeLine::ProbeLine(SerialLibrary& library, TickSource& ticks, std::int32_t port, Clock clock,
                     std::function<void()> settled)
    : m_library(library)
    , m_ticks(ticks)
    , m_port(port)
    , m_clock(std::move(clock))
    , m_settled(std::move(settled))
    , m_core(*this, ProbePolicy(), kSilenceFloor)
{
    m_core.SetEvents(this);
}

ProbeLine::~ProbeLine() = default;

ProbeOutcome ProbeLine::Send(std::int32_t rate, const ProbeRules& rules, ArrivalTime now)
{
    m_now = now;
    m_answer.clear();
    m_lost = false;
    m_candidate.emplace(rules);
    // Made at the first send: a port object closes its port number when it
    // goes, and before its first open that number is not yet this port's.
    if (!m_comm) {
        m_comm = std::make_unique<cComm>(m_library, m_ticks);
        QObject::connect(m_comm.get(), &cComm::OnLost, m_comm.get(), [this] {
            m_lost = true;
            Arrived();
        });
        QObject::connect(m_comm.get(), &cComm::OnReceived, m_comm.get(), [this] { Arrived(); });
    }
    // An open port is only set to the new rate: opening and closing every
    // port at every step would cost more than the short waits.
    const std::int32_t set = m_comm->PortOpen() ? m_comm->ChangeRate(rate) : m_comm->OpenComm(m_port, rate, 0, 0);
    if (set == kRateWithoutLineCode) {
        m_outcome = ProbeOutcome::RateUnsupported;
        return m_outcome;
    }
    if (set != 0) {
        Close();
        m_outcome = ProbeOutcome::NotOpened;
        return m_outcome;
    }
    // Each rate is a new line: nothing is owed from the last, and whether it
    // echoes is learnt afresh.
    m_core.ModeChanged(EndOfFrameSilence(kProbeBitsPerCharacter, rate), kProbeBitsPerCharacter, rate);
    m_core.LineOpened(false, std::nullopt);
    const auto wait = m_candidate->Wait(WaitFrom::Send, kProbeBitsPerCharacter, rate, kTurnaround);
    m_outcome = ProbeOutcome::Waiting;
    MasterCore::Request probe {.frame = *m_candidate->NextRequest(), .wait = wait->begun, .complete = wait->complete};
    m_core.Submit(std::move(probe));
    if (m_outcome == ProbeOutcome::Lost)
        Close();
    return m_outcome;
}

ProbeOutcome ProbeLine::Poll(ArrivalTime now)
{
    if (m_outcome != ProbeOutcome::Waiting || !m_comm)
        return m_outcome;
    m_now = now;
    FeedCore();
    if (m_outcome == ProbeOutcome::Waiting && m_lost)
        m_core.LineLost(QString());
    if (m_outcome == ProbeOutcome::Waiting && m_deadlineAt && now >= *m_deadlineAt) {
        m_deadlineAt.reset();
        m_core.Deadline();
    }
    return m_outcome;
}

bool ProbeLine::ReadsOnArrival() const
{
    return m_comm && m_comm->ReadsOnArrival();
}

// Told from the event loop after a read on arrival; the reads of Poll and
// Drain tell it too, and their own caller looks at the outcome.
void ProbeLine::Arrived()
{
    if (m_inLook || m_outcome != ProbeOutcome::Waiting || !m_comm->ReadsOnArrival())
        return;
    m_now = m_clock();
    if (m_comm->DataLen() > 0)
        m_core.Feed(m_comm->GetData(), m_now);
    if (m_outcome == ProbeOutcome::Waiting && m_lost)
        m_core.LineLost(QString());
    if (m_outcome != ProbeOutcome::Waiting && m_settled)
        m_settled();
}

void ProbeLine::FeedCore()
{
    m_inLook = true;
    m_comm->PollNow();
    m_inLook = false;
    // Only what came: an empty buffer's GetData hands out a stale byte.
    if (m_comm->DataLen() > 0)
        m_core.Feed(m_comm->GetData(), m_now);
}

bool ProbeLine::Drain()
{
    FeedCore();
    return !m_lost;
}

bool ProbeLine::Send(const ByteFrame& frame)
{
    return m_comm->SendData(frame);
}

void ProbeLine::Settled(const MasterCore::Request& /*request*/, const Exchange& exchange)
{
    m_deadlineAt.reset();
    m_candidate->Take(ReadingOf(exchange));
    // The window's rules ask nothing after the probe: an answer ends the
    // candidate here.
    m_outcome = m_candidate->Outcome() == ProbeOutcome::Waiting ? ProbeOutcome::Answered : m_candidate->Outcome();
    if (m_outcome == ProbeOutcome::Answered)
        m_answer = m_candidate->Find().answer;
}

void ProbeLine::Close()
{
    if (m_comm && m_comm->PortOpen())
        m_comm->CloseComm();
}
