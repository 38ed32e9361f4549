#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyAssembler.h"
#include "protocol/ReplyCheck.h"
#include "serial/SerialLibrary.h"
#include "serial/TickSource.h"
#include "serial/WireTime.h"

#include <cstdint>
#include <memory>

class cComm;

// Probes go out at 8N1: start, eight data bits, stop.
inline constexpr double kProbeBitsPerCharacter = BitsPerCharacter(false, 1.0);

// What became of one port's probe at one rate.
enum class ProbeOutcome : std::uint8_t {
    Waiting,         // the answer may still come
    NotOpened,       // the port would not open (or set up) at this rate
    RateUnsupported, // the rate has no line code: the port itself was not tried
    Answered,        // a frame that answers the probe, an exception reply too
    Silent,          // nothing that answers it within the wait
    Lost,            // the port's device went away during the wait
};

// One port under probe: a serial port object and a reply assembler of its
// own, so that several ports can be probed at once and each reply is judged
// against the probe alone. Bytes that answer nothing (noise, an echo) are no
// answer.
class ProbeLine {
public:
    ProbeLine(SerialLibrary& library, TickSource& ticks, std::int32_t port);
    ~ProbeLine();
    ProbeLine(const ProbeLine&) = delete;
    ProbeLine& operator=(const ProbeLine&) = delete;

    std::int32_t Port() const { return m_port; }

    // Opens the port at `rate`, 8N1 as the window opens it (an open port is
    // set to the rate), drops what already waits there (a late answer to an
    // earlier probe is not this one's) and sends the probe at `now`.
    // Waiting, or why nothing was sent.
    ProbeOutcome Send(std::int32_t rate, const ByteFrame& probe, ArrivalTime now);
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

    SerialLibrary& m_library;
    TickSource& m_ticks;
    std::int32_t m_port;
    std::unique_ptr<cComm> m_comm;
    ReplyAssembler m_assembler;
    ProbeOutcome m_outcome = ProbeOutcome::Silent;
    ByteFrame m_answer;
    bool m_lost = false;
};
