#pragma once

#include "detect/ProbeLine.h"
#include "protocol/ByteFrame.h"
#include "serial/SerialLibrary.h"
#include "serial/TickSource.h"
#include "unit/Detection.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class cComm;

// How long a step waits for the answer to a probe of probeBytes bytes,
// answered by answerBytes, at rate bit/s, counted from the probe's send: the
// window's numbers (8N1, the fixed turnaround, an exception finds a unit).
AnswerWait AnswerWaitAt(std::size_t probeBytes, std::size_t answerBytes, std::int32_t rate);

// Scans COM1 to COM16 and a fixed list of baud rates for a transmitter that
// answers a probe. All ports are probed at once, one rate after the other
// from the slowest up: each step sets every port still in the run to the
// step's rate (opening it at the first), each on a port object of its own,
// sends the probe, and waits only for the exchange's time on the wire plus
// the turnaround. A reply counts when it answers the probe (an exception
// reply too); bytes that answer nothing do not. The window's own port object
// is only closed at the start. The order, the waits and the judgment are the
// detection engine's (unit/Detection.h); this class drives it on the
// window's ports and timer.
//
// A step is reported when it is over, port by port in port order
// (StartDetect, RecvData after an answer, EndDetect), so the monitor reads as
// if the ports had been tried one at a time. The first answer ends the run
// unless the owner asks to go on. Every notification is a direct, synchronous
// signal; the owner may release this object from any of them.
class cAutoComm : public QObject {
    Q_OBJECT

public:
    static constexpr std::int32_t kLastPort = 16;
    // How often a step looks at a port whose bytes are not handed over as
    // they come (its library cannot say when) while it waits.
    static constexpr std::chrono::milliseconds kPollInterval{5};

    cAutoComm(SerialLibrary& library, TickSource& ticks = SystemTicks(), QObject* parent = nullptr);
    ~cAutoComm() override;

    // Closes the window's port, which the run leaves closed and to the
    // window, and takes the probe.
    void InitComm(cComm* oFrmComm, const ByteFrame& arrSendBuff);
    void StartAutoDetect();
    // Ends the run once its current step is over: no further rate is tried,
    // every port is left closed and AllOK ends the run as it would after the
    // last step. False, and nothing done, outside a run or when a stop is
    // already on its way.
    bool Stop();
    // From StartAutoDetect until AllOK.
    bool Running() const { return m_running; }

    // The port and rate of the step being reported.
    std::int32_t ComPort() const { return m_ComPort; }
    // 0 before the first step.
    std::int32_t Baudrate() const;
    // Why the port of the step being reported did not open (a COM number
    // beyond the port map has no device); None when it opened.
    OpenFailure StepOpenFailure() const { return m_stepOpenFailure; }

    // The one timer that drives the run (tests step it in simulated time).
    QTimer* StepTimer() { return &m_timer; }

signals:
    // isContinue is false on entry; set it to true to go on searching.
    void RecvData(ByteFrame& outData, bool& isContinue);
    void StartDetect(int CurCommPort, int CurBaudrate);
    void EndDetect(int CurCommPort, int CurBaudrate, bool isOK);
    void AllOK();

private:
    enum class Phase : std::uint8_t { Idle, StepDue, Waiting };

    void oTimer_Timer();
    void NextStep();
    void WaitOrFinish();
    void FinishStep();
    void ReportStep();
    void EndRun();
    ArrivalTime Now();
    std::int32_t LastBaudIndex() const { return static_cast<std::int32_t>(m_BaudList.size()) - 1; }

    SerialLibrary& m_library;
    TickSource& m_ticks;
    QTimer m_timer;
    std::vector<std::int32_t> m_BaudList;
    std::int32_t m_BaudIndex = -1;
    std::int32_t m_ComPort = 0;
    OpenFailure m_stepOpenFailure = OpenFailure::None;
    Phase m_phase = Phase::Idle;
    ByteFrame m_ProbeFrame;
    ByteFrame m_RecvBytes;
    bool m_IsContinue = false;
    bool m_running = false;
    bool m_stopRequested = false;

    // Counts the runs started on this object.
    std::uint64_t m_run = 0;
    std::uint32_t m_runStartTick = 0;
    // Every port of the run, COM1 first; the plan leaves out of the later
    // steps a port that would not open or went away.
    std::vector<std::unique_ptr<ProbeLine>> m_lines;
    ProbeRules m_rules;
    std::optional<DetectionPlan> m_plan;
    // The ports probed at this step.
    std::vector<ProbeLine*> m_step;
};
