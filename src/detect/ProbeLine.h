#pragma once

#include "line/MasterCore.h"
#include "protocol/ByteFrame.h"
#include "serial/SerialLibrary.h"
#include "serial/TickSource.h"
#include "unit/Detection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class cComm;

// One port under probe: a serial port object and a master core of its own,
// so that several ports can be probed at once and each reply is judged
// against that port's probe alone. The core waits for the answer; what it
// settles is judged by the candidate's rules (unit/Detection.h). Bytes reach
// the core when the port object says they came, timed by `clock`, where its
// library can say so (ReadsOnArrival), else at Poll; the deadlines are kept
// at Poll, at the times it is given.
class ProbeLine final : private MasterCore::Driver, private MasterCore::Events {
public:
    using Clock = std::function<ArrivalTime()>;

    // `settled` is called when bytes that came on their own have ended the
    // wait, from inside the port object's notice: it may not release this.
    ProbeLine(SerialLibrary& library, TickSource& ticks, std::int32_t port, Clock clock, std::function<void()> settled);
    ~ProbeLine() override;
    ProbeLine(const ProbeLine&) = delete;
    ProbeLine& operator=(const ProbeLine&) = delete;

    std::int32_t Port() const { return m_port; }

    // Opens the port at `rate`, 8N1 as the window opens it (an open port is
    // set to the rate), drops what already waits there (a late answer to an
    // earlier probe is not this one's) and sends the rules' probe at `now`.
    // Waiting, or why nothing was sent.
    ProbeOutcome Send(std::int32_t rate, const ProbeRules& rules, ArrivalTime now);
    // Takes what the line has brought by `now`, and ends the wait if its
    // time has come: the probe's answer must have begun by one moment and
    // be complete by a second.
    ProbeOutcome Poll(ArrivalTime now);
    // When Poll next has something to do beyond looking at the line.
    std::optional<ArrivalTime> DeadlineAt() const { return m_deadlineAt; }
    // Whether the line need not be polled for its bytes.
    bool ReadsOnArrival() const;
    void Close();

    ProbeOutcome Outcome() const { return m_outcome; }
    // The answer, its echo taken off, once Answered.
    const ByteFrame& Answer() const { return m_answer; }

private:
    // MasterCore::Driver
    ArrivalTime Now() override { return m_now; }
    bool Drain() override;
    bool Send(const ByteFrame& frame) override;
    void WakeForDeadline(std::chrono::microseconds after) override { m_deadlineAt = m_now + after; }
    void CancelDeadline() override { m_deadlineAt.reset(); }
    // MasterCore::Events
    void Settled(const MasterCore::Request& request, const Exchange& exchange) override;

    // Hands the core what the port object holds now.
    void FeedCore();
    void Arrived();

    SerialLibrary& m_library;
    TickSource& m_ticks;
    std::int32_t m_port;
    Clock m_clock;
    std::function<void()> m_settled;
    std::unique_ptr<cComm> m_comm;
    MasterCore m_core;
    ArrivalTime m_now {0};
    std::optional<ArrivalTime> m_deadlineAt;
    ProbeOutcome m_outcome = ProbeOutcome::Silent;
    std::optional<CandidateProbe> m_candidate;
    ByteFrame m_answer;
    bool m_lost = false;
    // In a look of our own: what it reads is taken there.
    bool m_inLook = false;
};
