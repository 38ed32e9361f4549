#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyAssembler.h"
#include "protocol/ReplyCheck.h"
#include "serial/SerialLibrary.h"
#include "serial/TickSource.h"
#include "unit/Detection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class cComm;

// One port under probe: a serial port object and a reply assembler of its
// own, so that several ports can be probed at once and each reply is judged
// against the probe alone; what it settles is judged by the candidate's
// rules (unit/Detection.h).
class ProbeLine {
public:
    ProbeLine(SerialLibrary& library, TickSource& ticks, std::int32_t port);
    ~ProbeLine();
    ProbeLine(const ProbeLine&) = delete;
    ProbeLine& operator=(const ProbeLine&) = delete;

    std::int32_t Port() const { return m_port; }

    // Opens the port at `rate`, 8N1 as the window opens it (an open port is
    // set to the rate), drops what already waits there (a late answer to an
    // earlier probe is not this one's) and sends the rules' probe at `now`.
    // Waiting, or why nothing was sent.
    ProbeOutcome Send(std::int32_t rate, const ProbeRules& rules, ArrivalTime now);
    // Takes what the line has brought by `now` and judges it.
    ProbeOutcome Poll(ArrivalTime now);
    // The time for an answer to begin has passed: silent unless bytes that
    // may still become one are held.
    ProbeOutcome NoAnswerBegun(ArrivalTime now);
    // The wait is over: answered or silent.
    ProbeOutcome Expire();
    void Close();

    ProbeOutcome Outcome() const { return m_outcome; }
    // The answer, its echo taken off, once Answered.
    const ByteFrame& Answer() const { return m_answer; }

private:
    ProbeOutcome Take(const AssemblyStep& step);
    ProbeOutcome Judge(const ProbeReading& reading);

    SerialLibrary& m_library;
    TickSource& m_ticks;
    std::int32_t m_port;
    std::unique_ptr<cComm> m_comm;
    ReplyAssembler m_assembler;
    ProbeOutcome m_outcome = ProbeOutcome::Silent;
    std::optional<CandidateProbe> m_candidate;
    // What the assembler dropped during this wait, to be judged at its end.
    std::vector<ReplyCheck> m_dropped;
    ByteFrame m_answer;
    bool m_lost = false;
};
