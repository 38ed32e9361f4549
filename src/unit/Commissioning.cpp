#include "unit/Commissioning.h"

#include "device/Registers.h"
#include "device/Requests.h"
#include "unit/SettingWrites.h"
#include "unit/StationReading.h"
#include "unit/UnitLink.h"

#include <algorithm>

namespace {

constexpr int kLastStation = 247;

// What answers a read of the hardware ID at a station.
struct Look {
    enum class Kind : std::uint8_t { Silent, Unit, Garbled, Failed };
    Kind kind = Kind::Silent;
    std::uint16_t id = 0;
    Failure failure; // Failed: an exception, or the line went away
};

Look LookAt(Session& session, std::uint8_t station)
{
    const RegisterBlock& info = BlockInfo(Block::HardwareId);
    const Exchange exchange = session.Master().Transact(ReadRequest(station, info.address, 1));
    const QString where = QStringLiteral("%1 station %2: read hardware-id: ").arg(session.Port().Label()).arg(station);
    if (exchange.status == ExchangeStatus::LineFailed)
        return {Look::Kind::Failed, 0, {ExitCode::PortFailed, where + QStringLiteral("the line failed: ") + exchange.lineError}};
    // Anything that came back and is no answer, a late or stray frame too,
    // keeps a station from being given away: a scan may pass over such a
    // frame, a unit written to a station something answers at may not.
    if (exchange.status == ExchangeStatus::BadReply || exchange.status == ExchangeStatus::CopyOnly)
        return {Look::Kind::Garbled, 0, {}};
    const ScanReading reading = StationReadingOf(exchange);
    // A gateway's word that nobody answered behind it is silence: the
    // factory station waits for the next unit, a station to give is free.
    if (GatewayFoundNobody(reading))
        return {};
    switch (reading.outcome) {
    case ScanOutcome::Answer: return {Look::Kind::Unit, reading.word, {}};
    case ScanOutcome::Exception:
        return {Look::Kind::Failed, 0, {ExitCode::Exception, where + ExceptionReason(reading.exceptionCode)}};
    case ScanOutcome::Garbled: return {Look::Kind::Garbled, 0, {}};
    case ScanOutcome::Silent: break;
    }
    return {};
}

// Whether the session is at the line mode, set to it if not.
std::optional<Failure> AtMode(Session& session, const LineSettings& mode)
{
    return mode == session.LineMode() ? std::nullopt : session.SetLine(mode);
}

// nullopt when nothing answers at the station in any of the modes; else
// what does, or the failure that kept it from being known.
struct Occupant {
    QString what;
    std::optional<Failure> failure;
};

std::optional<Occupant> OccupantOf(Session& session, std::uint8_t station, const std::vector<LineSettings>& modes)
{
    std::optional<Occupant> occupant;
    for (const LineSettings& mode : modes) {
        if (auto failure = AtMode(session, mode))
            return Occupant {{}, failure};
        const Look look = LookAt(session, station);
        if (look.kind == Look::Kind::Unit)
            occupant = Occupant {QStringLiteral("a unit of ID %1 at %2").arg(look.id).arg(mode.Text()), {}};
        else if (look.kind == Look::Kind::Garbled)
            occupant = Occupant {QStringLiteral("garbled replies at %1 (more than one unit?)").arg(mode.Text()), {}};
        else if (look.kind == Look::Kind::Failed && look.failure.code == ExitCode::PortFailed)
            return Occupant {{}, look.failure};
        else if (look.kind == Look::Kind::Failed)
            occupant = Occupant {QStringLiteral("a unit that refuses the read at %1").arg(mode.Text()), {}};
        if (occupant)
            break;
    }
    if (auto failure = AtMode(session, modes.front()))
        return Occupant {{}, failure};
    return occupant;
}

struct Awaited {
    std::optional<std::uint16_t> id; // nullopt: stopped, or failure
    std::optional<Failure> failure;
};

// Looks at the factory station until a unit answers there or the run is stopped.
// A unit that failed and is still plugged in is not taken again: the
// technician is to take it away first (`failed`, once the factory station
// has been silent, no longer counts).
Awaited AwaitUnit(Session& session, const Clock& clock, StopWait& wait, CommissionReport& report,
                  const CommissionOptions& options, std::optional<std::uint16_t> failed)
{
    session.Unit().SetStation(options.from);
    bool prompted = false;
    bool garbledSaid = false;
    bool stillSaid = false;
    for (;;) {
        const TimePoint started = clock.Now();
        const Look look = LookAt(session, options.from);
        const bool stillFailed = failed.has_value() && look.id == *failed;
        if (look.kind == Look::Kind::Unit && stillFailed && !stillSaid) {
            report.Failed({ExitCode::NoReply, QStringLiteral("%1 station %2: the unit of ID %3 is still there: take it away "
                                                             "and connect the next")
                                                  .arg(session.Port().Label())
                                                  .arg(options.from)
                                                  .arg(look.id)});
            stillSaid = true;
        } else if (look.kind == Look::Kind::Unit && !stillFailed) {
            return {look.id, std::nullopt};
        }
        if (look.kind == Look::Kind::Silent)
            failed.reset();
        if (look.kind == Look::Kind::Failed)
            return {std::nullopt, look.failure};
        if (look.kind == Look::Kind::Garbled && !garbledSaid) {
            // Two new units plugged in at once answer together: the technician has to take one away.
            report.Failed({ExitCode::NoReply,
                               QStringLiteral("%1 station %2: garbled replies: more than one unit connected? Leave one")
                                   .arg(session.Port().Label())
                                   .arg(options.from)});
            garbledSaid = true;
        }
        if (look.kind == Look::Kind::Silent && !prompted) {
            report.Waiting(options.from, session.LineMode());
            prompted = true;
        }
        if (!wait.Until(started + options.pollInterval))
            return {};
    }
}

// One unit's addressing; `failure` set when it did not come to an end.
struct UnitOutcome {
    std::optional<Commissioned> done;
    std::optional<Failure> failure;
    bool endsRun = false; // the failure is not this unit's alone
};

UnitOutcome UnitFailure(const Failure& failure, const QString& note)
{
    // A unit that stopped answering or did not verify is that unit's
    // trouble; anything else would hit the next unit just the same.
    const bool unitsOwn = failure.code == ExitCode::NoReply || failure.code == ExitCode::NotVerified;
    return {std::nullopt, Failure {failure.code, failure.message + note}, !unitsOwn};
}

std::optional<Failure> ReadIdAs(Session& session, std::uint16_t id, const QString& what)
{
    const auto held = session.Unit().Read(BlockInfo(Block::HardwareId).address, 1, what);
    if (!held)
        return held.Error();
    if (held->front() != id) {
        return Failure {ExitCode::NotVerified, QStringLiteral("%1%2: hardware ID %3, not %4: another unit")
                                                   .arg(session.Unit().Where(), what)
                                                   .arg(held->front())
                                                   .arg(id)};
    }
    return std::nullopt;
}

UnitOutcome AddressOne(Session& session, CommissionReport& report, const CommissionOptions& options,
                       const std::vector<LineSettings>& modes, std::uint16_t id, int& after)
{
    std::optional<std::uint8_t> target;
    for (auto candidate = NextStation(after, options.from); candidate; candidate = NextStation(*candidate, options.from)) {
        const auto occupant = OccupantOf(session, *candidate, modes);
        if (!occupant) {
            target = candidate;
            break;
        }
        if (occupant->failure)
            return {std::nullopt, occupant->failure, true};
        report.Taken(*candidate, occupant->what);
        after = *candidate;
    }
    if (!target) {
        return {std::nullopt,
                Failure {ExitCode::Usage, QStringLiteral("%1: no free station left after %2 for the unit of ID %3")
                                              .arg(session.Port().Label())
                                              .arg(after)
                                              .arg(id)},
                true};
    }

    // Still the unit that was found? A unit pulled out or swapped while the
    // bus was searched is caught before anything is written to it.
    session.Unit().SetStation(options.from);
    if (auto failure = ReadIdAs(session, id, QStringLiteral("read hardware-id again"))) {
        return UnitFailure(*failure, QStringLiteral("; nothing was written, station %1 stays free").arg(*target));
    }
    // The station first, at the rate the PC side is at; the rate last, as
    // the unit is followed to it (as profile apply orders them).
    const QString skipped = QStringLiteral("; station %1 is not given to another unit").arg(*target);
    // Once the write has gone out the unit may hold the station, whatever
    // came back: it is not offered again.
    after = *target;
    if (const auto moved = WriteSetting(session, Block::Station, *target, true); !moved)
        return UnitFailure(moved.Error(), skipped);
    if (options.baudCode) {
        if (const auto rate = WriteSetting(session, Block::BaudCode, *options.baudCode, true); !rate)
            return UnitFailure(rate.Error(), skipped);
    }
    if (auto failure = ReadIdAs(session, id, QStringLiteral("read hardware-id at the new station")))
        return UnitFailure(*failure, skipped);
    Commissioned done {0, id, *target, std::nullopt, QDateTime::currentDateTime()};
    if (options.baudCode)
        done.baud = session.LineMode().baud;
    return {done, std::nullopt, false};
}

} // namespace

std::optional<std::uint8_t> NextStation(int after, std::uint8_t factory)
{
    for (int station = std::max(after + 1, 1); station <= kLastStation; ++station) {
        if (station != factory)
            return static_cast<std::uint8_t>(station);
    }
    return std::nullopt;
}

std::vector<LineSettings> ModesToCheck(const LineSettings& factory, std::optional<std::uint16_t> baudCode)
{
    std::vector<LineSettings> modes {factory};
    if (baudCode) {
        const LineSettings set = LineAfterWrite(Block::BaudCode, *baudCode, factory);
        if (set != factory)
            modes.push_back(set);
    }
    return modes;
}

CommissionSummary Commission(Session& session, const Clock& clock, StopWait& wait, CommissionReport& report,
                             const CommissionOptions& options)
{
    CommissionSummary summary;
    const auto fail = [&](const Failure& failure) {
        report.Failed(failure);
        if (!summary.failure)
            summary.failure = failure;
    };
    const std::vector<LineSettings> modes = ModesToCheck(session.LineMode(), options.baudCode);
    if (modes.size() > 1 && !session.CanSetLine(modes.back())) {
        fail({ExitCode::Usage, QStringLiteral("%1: the PC side cannot be set to %2, so the units could not be followed "
                                              "there; nothing was sent")
                                   .arg(session.Port().Label(), modes.back().Text())});
        return summary;
    }
    int after = options.first - 1;
    std::optional<std::uint16_t> failedId;
    while ((options.count == 0 || summary.addressed < options.count) && !wait.Stopped()) {
        const Awaited found = AwaitUnit(session, clock, wait, report, options, failedId);
        if (found.failure)
            fail(*found.failure);
        if (!found.id)
            break;
        UnitOutcome outcome = AddressOne(session, report, options, modes, *found.id, after);
        if (outcome.done) {
            outcome.done->unit = ++summary.addressed;
            outcome.failure = report.Done(*outcome.done);
            outcome.endsRun = outcome.failure.has_value();
        }
        if (outcome.failure)
            fail(*outcome.failure);
        failedId = outcome.failure ? found.id : std::nullopt;
        if (outcome.endsRun)
            break;
        // Back to where the next new unit will be.
        if (auto failure = AtMode(session, modes.front())) {
            fail(*failure);
            break;
        }
    }
    return summary;
}
