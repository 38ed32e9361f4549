#include "detect/ProbeLine.h"

#include "serial/WireTime.h"
#include "unit/Detection.h"
#include "serial/cComm.h"

namespace {

// OpenComm's answer when the rate has no line code.
constexpr std::int32_t kRateWithoutLineCode = 3;

} // namespace

ProbeLine::ProbeLine(SerialLibrary& library, TickSource& ticks, std::int32_t port)
    : m_library(library)
    , m_ticks(ticks)
    , m_port(port)
{
}

ProbeLine::~ProbeLine() = default;

ProbeOutcome ProbeLine::Send(std::int32_t rate, const ProbeRules& rules, ArrivalTime now)
{
    m_answer.clear();
    m_dropped.clear();
    m_lost = false;
    m_candidate.emplace(rules);
    const ByteFrame probe = *m_candidate->NextRequest();
    // Made at the first send: a port object closes its port number when it
    // goes, and before its first open that number is not yet this port's.
    if (!m_comm) {
        m_comm = std::make_unique<cComm>(m_library, m_ticks);
        QObject::connect(m_comm.get(), &cComm::OnLost, m_comm.get(), [this] { m_lost = true; });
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
    m_comm->PollNow();
    if (m_comm->DataLen() > 0)
        m_comm->GetData();
    // Each rate is a new line: whether it echoes is learnt afresh.
    m_assembler.ResetLine();
    m_assembler.SetSilence(EndOfFrameSilence(kProbeBitsPerCharacter, rate));
    m_assembler.Begin(probe, now);
    if (!m_comm->SendData(probe)) {
        Close();
        m_outcome = ProbeOutcome::Lost;
        return m_outcome;
    }
    m_outcome = ProbeOutcome::Waiting;
    return m_outcome;
}

ProbeOutcome ProbeLine::Poll(ArrivalTime now)
{
    if (m_outcome != ProbeOutcome::Waiting || !m_comm)
        return m_outcome;
    m_comm->PollNow();
    // Only what came: an empty buffer's GetData hands out a stale byte.
    if (m_comm->DataLen() > 0) {
        const ByteFrame bytes = m_comm->GetData();
        Take(m_assembler.Feed(bytes, now));
    }
    if (m_outcome == ProbeOutcome::Waiting && m_lost)
        Judge(ProbeReading::Of(ProbeReply::Lost));
    return m_outcome;
}

ProbeOutcome ProbeLine::NoAnswerBegun(ArrivalTime now)
{
    if (m_outcome != ProbeOutcome::Waiting)
        return m_outcome;
    Take(m_assembler.Quiet(now));
    if (m_outcome == ProbeOutcome::Waiting && m_assembler.Held() == 0)
        return Expire();
    return m_outcome;
}

ProbeOutcome ProbeLine::Expire()
{
    if (m_outcome != ProbeOutcome::Waiting)
        return m_outcome;
    if (Take(m_assembler.Expire()) == ProbeOutcome::Waiting)
        Judge(ReadingOf(nullptr, m_dropped));
    return m_outcome;
}

ProbeOutcome ProbeLine::Take(const AssemblyStep& step)
{
    m_dropped.insert(m_dropped.end(), step.dropped.begin(), step.dropped.end());
    // A write's lone copy cannot answer a read probe; only an answer counts.
    if (step.state == Assembly::Answered)
        Judge(ReadingOf(&step.answer, m_dropped));
    return m_outcome;
}

ProbeOutcome ProbeLine::Judge(const ProbeReading& reading)
{
    m_candidate->Take(reading);
    // The window's rules ask nothing after the probe: an answer ends the
    // candidate here.
    m_outcome = m_candidate->Outcome() == ProbeOutcome::Waiting ? ProbeOutcome::Answered : m_candidate->Outcome();
    if (m_outcome == ProbeOutcome::Answered)
        m_answer = m_candidate->Find().answer;
    return m_outcome;
}

void ProbeLine::Close()
{
    if (m_comm && m_comm->PortOpen())
        m_comm->CloseComm();
}
