#pragma once

#include "line/Clock.h"
#include "line/Failure.h"
#include "line/FiguresFeed.h"
#include "line/FittedWait.h"
#include "line/Line.h"
#include "line/LineFigures.h"
#include "line/PortName.h"
#include "line/RtuMaster.h"
#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"
#include "serial/WireTime.h"

#include <QStringList>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

// Detection as data: what a candidate (one port at one line mode) is asked,
// how long its answer is waited for, what the answer says, which candidate
// comes next and which finds are one unit. No I/O of its own: the window's
// 自动查找 (cAutoComm, every port at once on its port objects) and tk47m
// detect (PortProbe below, one port over the master) drive it.

// The window probes at 8N1: start, eight data bits, stop.
inline constexpr double kProbeBitsPerCharacter = BitsPerCharacter(false, 1.0);

// What a detection asks a candidate and what it takes for a unit.
struct ProbeRules {
    ByteFrame probe;
    // An exception reply finds a unit too: it heard the probe and refused it.
    // Otherwise only an answer with values does.
    bool exceptionFinds = false;
    // The answer's first word is the unit's station: that station is then
    // asked for its hardware ID.
    bool askHardwareId = false;
};

// Any answer to `probe`, an exception too (the window's).
ProbeRules AnyAnswerRules(ByteFrame probe);
// Station 0 asked for its station register, then the station found for
// its hardware ID (tk47m's).
ProbeRules StationRules();

// A probe's deadlines are ExchangeWait's (serial/WireTime.h), under
// `rules`: the longest answer is the probe's (the longest RTU frame when it
// cannot be told), the shortest an exception where one finds a unit. A port
// that has brought nothing by `begun` that may begin an answer is silent.
AnswerWait ProbeWait(const ProbeRules& rules, WaitFrom from, double bitsPerCharacter, std::int32_t rate,
                     std::chrono::microseconds turnaround);

// What one request of a probe brought back.
enum class ProbeReply : std::uint8_t {
    Silent,       // nothing that answers (a late answer to an earlier request counts as nothing)
    Spoilt,       // bytes came that could be the answer, but spoilt
    OtherStation, // a clean frame from a station that was not asked
    Exception,    // an exception reply: someone heard and refused
    Answer,       // a clean answer; `word` holds its first register
    Lost,         // the line went away
};

struct ProbeReading {
    ProbeReply reply = ProbeReply::Silent;
    ByteFrame frame; // Answer and Exception: the answer, its echo taken off
    std::optional<std::uint16_t> word;
    std::uint8_t exceptionCode = 0;

    // A reply that carries no frame.
    static ProbeReading Of(ProbeReply reply)
    {
        ProbeReading reading;
        reading.reply = reply;
        return reading;
    }
};

// What the master settled.
ProbeReading ReadingOf(const Exchange& exchange);
// What a reply assembler settled: its answer (nullptr for none) and the
// frames it dropped during the wait.
ProbeReading ReadingOf(const ReplyCheck* answer, std::span<const ReplyCheck> dropped);

// What became of one candidate.
enum class ProbeOutcome : std::uint8_t {
    Waiting,         // the answer may still come
    NotOpened,       // the port would not open (or set up) at this mode
    RateUnsupported, // the port cannot be set to this mode: the port itself was not tried
    Answered,        // a unit answered as the rules ask
    Silent,          // nothing that finds a unit within the wait
    Lost,            // the port's device went away
};

// Whether a port is left out of the rest of a run after this outcome: one
// that would not open or went away is; one that could not take a mode is not.
bool LeavesRun(ProbeOutcome outcome);

struct ProbeFind {
    ByteFrame answer; // to the probe
    std::optional<std::uint16_t> station;    // with askHardwareId
    std::optional<std::uint16_t> hardwareId; // nullopt when it did not answer that read
};

// One candidate, step by step: the probe first, with the probe's own wait
// and no second attempt (the next mode is the next try); then, with
// askHardwareId and a station a request may address, the hardware-ID read
// with the front end's own time-out and retries.
class CandidateProbe {
public:
    explicit CandidateProbe(const ProbeRules& rules);

    // The request to send, nullopt once the outcome is in.
    std::optional<ByteFrame> NextRequest() const;
    // How long its answer is waited for at the mode: the probe's own wait;
    // nullopt for the hardware-ID read, which takes the front end's.
    std::optional<AnswerWait> Wait(WaitFrom from, double bitsPerCharacter, std::int32_t rate,
                                   std::chrono::microseconds turnaround) const;
    void Take(const ProbeReading& reading);
    ProbeOutcome Outcome() const { return m_outcome; }
    const ProbeFind& Find() const { return m_find; }

private:
    enum class Step : std::uint8_t { Probe, HardwareId, Done };

    void TakeProbeAnswer(const ProbeReading& reading);

    ProbeRules m_rules;
    Step m_step = Step::Probe;
    ProbeOutcome m_outcome = ProbeOutcome::Waiting;
    ProbeFind m_find;
};

// The order of a run: mode by mode in the order given, each mode on every
// port still in the run at once. A run over one port goes through its
// modes; over several it keeps them in step, so that a step is over when
// its slowest port is.
class DetectionPlan {
public:
    struct Step {
        std::size_t mode = 0; // index into the run's modes
        std::vector<std::size_t> ports;
    };

    DetectionPlan(std::size_t ports, std::size_t modes);

    // The candidates to probe next; nullopt once every mode is done or no
    // port is left.
    std::optional<Step> Next();
    // What became of `port` at the step: see LeavesRun.
    void Take(std::size_t port, ProbeOutcome outcome);

private:
    std::size_t m_modes;
    std::size_t m_next = 0;
    std::vector<std::size_t> m_ports;
};

// One unit found at two modes (some UARTs take 8N2 frames at 8N1) is one
// unit: the same station and hardware ID.
class UnitsSeen {
public:
    // True the first time a unit is seen.
    bool FirstSighting(const ProbeFind& find);

private:
    std::set<std::pair<std::optional<std::uint16_t>, std::optional<std::uint16_t>>> m_seen;
};

// A transmitter that answered a probe.
struct FoundUnit {
    PortName port;
    LineSettings line;
    std::uint16_t station = 0;
    std::optional<std::uint16_t> hardwareId; // nullopt when it did not answer that read
    std::optional<FittedTurnaround> turnaround; // the fitted one reached, with --turnaround auto
};

// The line modes a probe tries, in order: the transmitter's rates from 1200
// to 115200 with 9600 (its default) first, at 8N1; with allModes also at
// odd and even parity and 2 stop bits (1.5 has no PC setting).
std::vector<LineSettings> ProbeSettings(bool allModes);

// "1-16", "1,3,5", device paths, or a mix ("1-4,/dev/ttyUSB0"). Numbers
// that name no device are left out: the default range names more ports
// than most machines have. nullopt for text that is none of these.
std::optional<std::vector<PortName>> ParsePortList(const QString& text);

// Looks for transmitters on one port over the master, under StationRules: a
// unit that answers is reported at once, the same unit at a second mode
// once only.
class PortProbe {
public:
    PortProbe(Line& line, const Clock& clock, PortName port, MasterOptions options);

    // False when the port cannot be opened (the line's ErrorText says why).
    bool Run(std::span<const LineSettings> modes, std::chrono::milliseconds turnaround,
             const std::function<void(const FoundUnit&)>& found);
    // The turnaround fitted to the answers seen (FitTurnaround) once a unit
    // has answered, the one given to Run until then.
    void FitTurnaround(bool fitted) { m_fitted = fitted; }
    // Every exchange of the runs so far.
    const LineFigures& Figures() const { return m_figures; }

private:
    Line& m_line;
    const Clock& m_clock;
    PortName m_port;
    MasterOptions m_options;
    bool m_fitted = false;
    LineFigures m_figures;
};
