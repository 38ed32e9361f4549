#include "detect/cAutoComm.h"

#include "protocol/FrameCodec.h"
#include "protocol/ModbusCodes.h"
#include "serial/WireTime.h"
#include "serial/cComm.h"

#include <QPointer>

#include <algorithm>

namespace {

constexpr const char* kBaudListText = "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";
std::chrono::milliseconds CeilMs(std::chrono::microseconds duration)
{
    return std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, std::chrono::microseconds(0)));
}

} // namespace

AnswerWait AnswerWaitAt(std::size_t probeBytes, std::size_t answerBytes, std::int32_t rate)
{
    return ExchangeWait(probeBytes, std::min(answerBytes, modbus::kExceptionLength), answerBytes, WaitFrom::Send,
                        kProbeBitsPerCharacter, rate, kTurnaround);
}

cAutoComm::cAutoComm(SerialLibrary& library, TickSource& ticks, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_ticks(ticks)
    , m_BaudList(initArr_Long(kBaudListText).value())
{
    m_timer.setObjectName(QStringLiteral("DetectTimer"));
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &cAutoComm::oTimer_Timer);
}

// The port objects close their ports as they go.
cAutoComm::~cAutoComm() = default;

void cAutoComm::InitComm(cComm* oFrmComm, const ByteFrame& arrSendBuff)
{
    m_timer.stop();
    if (oFrmComm != nullptr)
        oFrmComm->CloseComm();
    m_ProbeFrame = arrSendBuff;
    m_phase = Phase::Idle;
    m_ComPort = 0;
    m_BaudIndex = -1;
    m_running = false;
    m_stopRequested = false;
}

void cAutoComm::StartAutoDetect()
{
    ++m_run;
    m_step.clear();
    m_lines.clear();
    for (std::int32_t port = 1; port <= kLastPort; ++port)
        m_lines.push_back(std::make_unique<ProbeLine>(m_library, m_ticks, port, [this] { return Now(); }, [this] {
            // From inside a port object's notice: the step is looked at
            // from the event loop, where the owner may release this.
            if (m_phase == Phase::Waiting)
                m_timer.start(0);
        }));
    m_rules = AnyAnswerRules(m_ProbeFrame);
    m_plan.emplace(m_lines.size(), m_BaudList.size());
    m_ComPort = 0;
    m_BaudIndex = -1;
    m_running = true;
    m_stopRequested = false;
    m_runStartTick = m_ticks.GetTickCount();
    m_phase = Phase::StepDue;
    m_timer.start(0);
}

bool cAutoComm::Stop()
{
    if (!m_running || m_stopRequested)
        return false;
    m_stopRequested = true;
    return true;
}

std::int32_t cAutoComm::Baudrate() const
{
    if (m_BaudIndex < 0 || m_BaudIndex > LastBaudIndex())
        return 0;
    return m_BaudList[static_cast<std::size_t>(m_BaudIndex)];
}

ArrivalTime cAutoComm::Now()
{
    // Unsigned 32-bit difference, right across a wrap of the tick count.
    return std::chrono::milliseconds(m_ticks.GetTickCount() - m_runStartTick);
}

void cAutoComm::oTimer_Timer()
{
    // Single-shot; stopped anyway so that a driven clock sees it idle.
    m_timer.stop();
    switch (m_phase) {
    case Phase::StepDue:
        // Every step ends by arming this phase, so a stop takes effect here,
        // between steps, never in the middle of one.
        if (m_stopRequested)
            EndRun();
        else
            NextStep();
        break;
    case Phase::Waiting:
        WaitOrFinish();
        break;
    case Phase::Idle:
        break;
    }
}

void cAutoComm::NextStep()
{
    // Past the last rate, Baudrate() reads 0 again.
    ++m_BaudIndex;
    const auto step = m_plan ? m_plan->Next() : std::nullopt;
    if (!step) {
        EndRun();
        return;
    }
    m_BaudIndex = static_cast<std::int32_t>(step->mode);
    const std::int32_t rate = Baudrate();
    m_step.clear();
    for (const std::size_t port : step->ports) {
        ProbeLine* line = m_lines[port].get();
        line->Send(rate, m_rules, Now());
        m_step.push_back(line);
    }
    m_phase = Phase::Waiting;
    WaitOrFinish();
}

// Each port's wait counts from its own send and is kept by its core; the
// step is over when the slowest port is.
void cAutoComm::WaitOrFinish()
{
    const ArrivalTime now = Now();
    std::optional<ArrivalTime> next;
    for (ProbeLine* line : m_step) {
        if (line->Poll(now) != ProbeOutcome::Waiting)
            continue;
        // A port whose bytes are not handed over as they come is looked at
        // every poll interval.
        ArrivalTime due = line->DeadlineAt().value_or(now + kPollInterval);
        if (!line->ReadsOnArrival())
            due = std::min(due, now + kPollInterval);
        next = next ? std::min(*next, due) : due;
    }
    if (!next) {
        FinishStep();
        return;
    }
    m_timer.start(CeilMs(*next - now));
}

void cAutoComm::FinishStep()
{
    // Ports stay open from one rate to the next; after an answer, which
    // mostly ends the run, they are closed first, so that the owner may open
    // the port found from inside RecvData.
    const bool answered = std::any_of(m_step.begin(), m_step.end(),
                                      [](const ProbeLine* line) { return line->Outcome() == ProbeOutcome::Answered; });
    if (answered) {
        for (ProbeLine* line : m_step)
            line->Close();
    }
    ReportStep();
}

void cAutoComm::ReportStep()
{
    // The owner may release this object, or start it afresh, from any
    // notification: then this report is over.
    const QPointer<cAutoComm> alive(this);
    const std::uint64_t run = m_run;
    const auto over = [&] { return !alive || m_run != run; };
    const std::int32_t rate = Baudrate();
    const std::vector<ProbeLine*> step = m_step;
    for (ProbeLine* line : step) {
        m_ComPort = line->Port();
        m_stepOpenFailure = line->Outcome() == ProbeOutcome::NotOpened ? m_library.LastOpenFailure(m_ComPort)
                                                                       : OpenFailure::None;
        const bool answered = line->Outcome() == ProbeOutcome::Answered;
        const ByteFrame answer = answered ? line->Answer() : ByteFrame();
        emit StartDetect(m_ComPort, rate);
        if (over())
            return;
        m_IsContinue = false;
        if (answered) {
            m_RecvBytes = answer;
            emit RecvData(m_RecvBytes, m_IsContinue);
            if (over())
                return;
        }
        emit EndDetect(m_ComPort, rate, answered);
        if (over())
            return;
        if (answered && !m_IsContinue) {
            EndRun();
            return;
        }
    }
    for (const ProbeLine* line : step)
        m_plan->Take(static_cast<std::size_t>(line->Port() - 1), line->Outcome());
    m_step.clear();
    m_phase = Phase::StepDue;
    m_timer.start(0);
}

// The port objects go with the run, and close their ports as they go: a run
// always ends with every port closed.
void cAutoComm::EndRun()
{
    m_timer.stop();
    m_phase = Phase::Idle;
    m_running = false;
    m_step.clear();
    m_lines.clear();
    m_plan.reset();
    emit AllOK();
}
