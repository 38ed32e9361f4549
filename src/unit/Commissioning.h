#pragma once

#include "line/Clock.h"
#include "line/Failure.h"
#include "unit/Session.h"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Addressing a bus one new unit at a time: every new unit comes at the same
// factory station, so the technician plugs them in one after the other and
// each is given the next station that nothing on the bus answers at yet.

struct CommissionOptions {
    std::uint8_t from = 1;  // the factory station, where each new unit is looked for
    std::uint8_t first = 10; // the station the first unit gets; the next ones count up from it
    int count = 0;           // units to address; 0: until stopped
    std::optional<std::uint16_t> baudCode; // the rate each unit is set to, after its station
    std::chrono::milliseconds pollInterval {300}; // between looks for the next unit
};

// The waits between looks for the next unit, and the technician's way to
// end the run (Ctrl+C). Tests drive them on a scripted clock.
class StopWait {
public:
    virtual ~StopWait() = default;
    // False once the run is to end, at once or at the deadline.
    virtual bool Until(TimePoint deadline) = 0;
    // Whether the end was asked for: looked at between units too, for a
    // technician who stops while the next unit is already plugged in.
    virtual bool Stopped() const = 0;
};

// One unit addressed and verified at its new place.
struct Commissioned {
    int unit = 0; // 1 for the first of the run
    std::uint16_t hardwareId = 0;
    std::uint8_t station = 0;
    std::optional<std::int32_t> baud; // when the run sets the rate too
    QDateTime time;
};

// What the run tells as it goes; the command prints it and keeps the log.
class CommissionReport {
public:
    virtual ~CommissionReport() = default;
    // No unit at the factory station: the technician is to connect one.
    virtual void Waiting(std::uint8_t station, const LineSettings& line) = 0;
    // Something already answers at the station the unit was to get: it is
    // left alone and the next one is tried.
    virtual void Taken(std::uint8_t station, const QString& what) = 0;
    // The unit is done; a failure (the log cannot be written) ends the run.
    virtual std::optional<Failure> Done(const Commissioned& unit) = 0;
    // Something went wrong, as it happens: a unit that could not be
    // addressed (the run goes on), or what ends the run.
    virtual void Failed(const Failure& failure) = 0;
};

struct CommissionSummary {
    int addressed = 0;
    std::optional<Failure> failure; // the first, when a unit or the run failed
};

// The stations a unit may get, in order: those after `after`, up to 247,
// never the factory station (every new unit would answer there too).
std::optional<std::uint8_t> NextStation(int after, std::uint8_t factory);

// The line modes at which a station must be silent before it is given away:
// the factory mode, and the mode the addressed units are set to when the
// run sets the rate, since they answer only there.
std::vector<LineSettings> ModesToCheck(const LineSettings& factory, std::optional<std::uint16_t> baudCode);

// Runs until `count` units are addressed, the technician stops it, or a
// failure that is not one unit's own (the port, an exception, no station
// left, the log). A unit that does not answer or verify is reported and the
// next is waited for. The session's line stays at the factory mode between
// units.
CommissionSummary Commission(Session& session, const Clock& clock, StopWait& wait, CommissionReport& report,
                             const CommissionOptions& options);
