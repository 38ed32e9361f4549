/*
 * Walks the chosen rates and, at each one, the chosen stations, and reports what answers. RunScan
 * drives both loops: ScanStation puts one station's requests to the bus until a verdict stands,
 * and the report is then either noted as silent or stored and printed at once. The session's line
 * figures tie the steps together, since both the fitted wait and the count of late answers are
 * read from them while the scan goes on. The table, the turnaround and the exit code come after
 * the loops, from whatever was found by then.
 */
#include "cli/ScanCommand.h"

#include "bus/StationScan.h"
#include "cli/FiguresOutput.h"
#include "device/Registers.h"
#include "line/FittedWait.h"
#include "net/GatewayAddress.h"
#include "serial/AdapterLatency.h"
#include "unit/StationReading.h"

#include <QJsonArray>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The bus line a station was found on; through a gateway it is the
// gateway's setting, which the tool does not know.
struct Found {
    // Empty when the port is a network one: the text then names the gateway, and the JSON gives
    // null for baud, parity and stop bits.
    std::optional<LineSettings> line;
    StationReport report;
};

QString LineText(const Found& found)
{
    return found.line ? found.line->Text() : QStringLiteral("the gateway's line");
}

// The verdict as a JSON word. Silent leaves the switch to share the last return, which also covers
// a value the switch does not list.
QString VerdictName(const StationReport& report)
{
    switch (report.verdict) {
    case StationVerdict::Unit: return QStringLiteral("unit");
    case StationVerdict::Collision: return QStringLiteral("collision");
    case StationVerdict::Foreign: return QStringLiteral("exception");
    case StationVerdict::Silent: break;
    }
    return QStringLiteral("silent");
}

// What people read beside a station that is not a plain unit.
QString Remark(const StationReport& report)
{
    // The sign decides what first and second hold: two hardware IDs for IdsDiffer, but for
    // OtherStation first is the station number the reply named.
    const QString two = QStringLiteral("two units at station %1?").arg(report.station);
    switch (report.sign) {
    case CollisionSign::Garbled: return two + QStringLiteral(" (replies garbled)");
    case CollisionSign::IdsDiffer:
        return two + QStringLiteral(" (hardware IDs %1 and %2)").arg(report.first).arg(report.second);
    case CollisionSign::OtherStation:
        return two + QStringLiteral(" (a reply named station %1)").arg(report.first);
    case CollisionSign::None: break;
    }
    // The code is formatted apart from the sentence so that toUpper touches only its digits: 2
    // reads "02" and 11 reads "0B".
    if (report.verdict == StationVerdict::Foreign)
        return QStringLiteral("exception %1: not a TK47M-V?")
            .arg(QStringLiteral("%1").arg(report.exceptionCode, 2, 16, QLatin1Char('0')).toUpper());
    // Empty for a report with neither a collision sign nor a foreign exception.
    return {};
}

QString IdText(const StationReport& report)
{
    return report.hardwareId ? QString::number(*report.hardwareId) : QStringLiteral("-");
}

// Prints one station as soon as it is known: a sentence for people, or one JSON object of its own.
void ShowFound(Output& output, const Found& found)
{
    const StationReport& report = found.report;
    if (!output.Json()) {
        const QString what = report.verdict == StationVerdict::Unit
            ? QStringLiteral("hardware ID %1").arg(IdText(report))
            : Remark(report);
        // The last two texts go in with a single arg call, so a percent sign inside one of them is
        // not taken for a placeholder.
        output.Line(QStringLiteral("station %1: %2, %3").arg(report.station).arg(LineText(found), what));
        return;
    }
    // These keys are in each object, null where unknown, so a script can read them without testing
    // for them first. The keys added below appear only where they apply.
    QJsonObject object {
        {QStringLiteral("station"), report.station},
        {QStringLiteral("baud"), found.line ? QJsonValue(found.line->baud) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("parity"),
         found.line ? QJsonValue(QString::fromLatin1(ParityName(found.line->parity))) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("stopbits"),
         found.line ? QJsonValue(StopBitsCount(found.line->stopBits)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("verdict"), VerdictName(report)},
        {QStringLiteral("hardware_id"), report.hardwareId ? QJsonValue(*report.hardwareId) : QJsonValue(QJsonValue::Null)},
    };
    if (report.sign == CollisionSign::Garbled)
        object.insert(QStringLiteral("sign"), QStringLiteral("garbled"));
    if (report.sign == CollisionSign::IdsDiffer) {
        object.insert(QStringLiteral("sign"), QStringLiteral("ids_differ"));
        object.insert(QStringLiteral("hardware_ids"), QJsonArray {report.first, report.second});
    }
    if (report.sign == CollisionSign::OtherStation) {
        object.insert(QStringLiteral("sign"), QStringLiteral("other_station"));
        object.insert(QStringLiteral("named_station"), report.first);
    }
    // A plain number here, where the text shows two hex digits: 11 stays 11 and is not "0B".
    if (report.verdict == StationVerdict::Foreign)
        object.insert(QStringLiteral("exception"), report.exceptionCode);
    output.Object(object);
}

// Both counts are per station and rate: 3 stations asked at 2 rates make "of 6", and a unit heard
// at both rates counts twice among the answers.
void ShowTable(Output& output, const std::vector<Found>& found, std::size_t asked)
{
    Table table(Table::Columns::Text);
    table.Add({QStringLiteral("station"), QStringLiteral("line"), QStringLiteral("hardware ID"), QStringLiteral("verdict")});
    for (const Found& one : found) {
        const QString verdict = one.report.verdict == StationVerdict::Unit ? QStringLiteral("unit") : Remark(one.report);
        table.Add({QString::number(one.report.station), LineText(one), IdText(one.report), verdict});
    }
    // The blank line parts the table from the lines ShowFound printed during the scan.
    output.Line(QString());
    for (const QString& line : table.Lines())
        output.Line(line);
    output.Line(QStringLiteral("%1 of %2 station(s) answered").arg(found.size()).arg(asked));
}

// How long each read allows the unit to turn the line round.
struct ScanWait {
    std::chrono::milliseconds fixed;
    bool fitted = false;
    std::chrono::microseconds floor {0};

    // The result depends on the figures at the moment of the call, so it has to be asked for again
    // whenever the newest answers should count.
    FittedTurnaround Turnaround(const LineFigures& figures) const
    {
        if (!fitted)
            return {fixed, false, {}, 0};
        return FitTurnaround(figures, fixed, floor);
    }
};

// One station at the line's present mode, read by read until its verdict is
// in; a fitted wait is fitted afresh for every read.
Result<StationReport> ScanStation(Session& session, std::uint8_t station, const ScanWait& turnaround)
{
    RtuMaster& master = session.Master();
    const LineSettings& line = master.Settings();
    StationScan scan(station);
    while (const auto request = scan.NextRequest()) {
        // Worked out inside the loop because the previous exchange may have changed the figures.
        // The line's bits per character and rate go in as well, since the same frame takes longer
        // at a lower rate.
        const auto wait = ScanReplyWait(line.BitsPerCharacter(), line.baud, turnaround.Turnaround(session.Figures()).wait);
        const Exchange exchange = master.Transact(*request, wait, 0);
        // Only a failed port ends the scan of a station with an error. Any other outcome, no reply
        // included, is evidence for the verdict and goes to Take.
        if (exchange.status == ExchangeStatus::LineFailed) {
            return Failure {ExitCode::PortFailed, QStringLiteral("%1 station %2: scan: the port failed: %3")
                                                      .arg(session.Port().Label())
                                                      .arg(station)
                                                      .arg(exchange.lineError)};
        }
        scan.Take(StationReadingOf(exchange));
    }
    return scan.Report();
}

// A station with no figures yet counts as 0, so its first late answer shows as a change from 0 to
// 1.
std::uint64_t LateAnswers(const LineFigures& figures, std::uint8_t station)
{
    const auto found = figures.Stations().find(station);
    return found == figures.Stations().end() ? 0 : found->second.counts.late;
}

} // namespace

void ShowTurnaround(Output& output, const FittedTurnaround& turnaround)
{
    if (output.Json()) {
        QJsonObject object {{QStringLiteral("auto"), true},
                            {QStringLiteral("ms"), Milliseconds(turnaround.wait)},
                            {QStringLiteral("samples"), static_cast<qint64>(turnaround.samples)}};
        // Without a fit there is no percentile to show, so the key is left out and not given as
        // zero.
        if (turnaround.fitted)
            object.insert(QStringLiteral("p99_ms"), Milliseconds(turnaround.p99));
        output.Object({{QStringLiteral("turnaround"), object}});
        return;
    }
    if (!turnaround.fitted) {
        output.Line(QStringLiteral("turnaround auto: nothing answered, %1 ms throughout").arg(Milliseconds(turnaround.wait), 0, 'f', 3));
        return;
    }
    output.Line(QStringLiteral("turnaround auto: %1 ms (%2 x the 99th percentile, %3 ms, of the last %4 answers)")
                    .arg(Milliseconds(turnaround.wait), 0, 'f', 3)
                    .arg(kFitFactor)
                    .arg(Milliseconds(turnaround.p99), 0, 'f', 3)
                    .arg(turnaround.samples));
}

// Copies kBaudOfCode from index kFirstBaudCode to its end. The table's order is kept and becomes
// the order of the scan.
std::vector<std::int32_t> AllScanBauds()
{
    return {kBaudOfCode.begin() + kFirstBaudCode, kBaudOfCode.end()};
}

// A rate that cannot be set is only left out, while a failed port ends the whole scan. Either way
// the results gathered so far are still shown before the exit code is chosen.
ExitCode RunScan(Session& session, Output& output, const ScanOptions& options, const Interrupt& interrupt)
{
    std::vector<Found> found;
    std::size_t asked = 0;
    // Taken once, before the loop changes the line, so each rate is combined with the parity and
    // stop bits the session began with.
    const LineSettings start = session.LineMode();
    const bool viaGateway = IsNetworkPort(session.Port().devicePath);
    const ScanWait wait {options.turnaround, options.fitted, FitFloor(session.Port().devicePath)};
    bool portFailed = false;
    for (const std::int32_t baud : options.bauds) {
        LineSettings line = start;
        line.baud = baud;
        // A rate the line already has needs no setting, so a port whose line cannot be set can
        // still be scanned at its present one. SetLine returns a failure, so has_value means it
        // did not work.
        if (line != session.LineMode() && (!session.CanSetLine(line) || session.SetLine(line).has_value())) {
            output.Error(QStringLiteral("%1: cannot set the line to %2: left out").arg(session.Port().Label(), line.Text()));
            continue;
        }
        // Stations found silent, with the late answers each had by then.
        std::map<std::uint8_t, std::uint64_t> silent;
        // Shared by the first asking and the repeat, so both store and print alike. The silent map
        // it fills is new for each rate, which keeps a repeat at the rate where the station was
        // missed.
        const auto take = [&](const StationReport& report) {
            if (report.verdict == StationVerdict::Silent) {
                silent[report.station] = LateAnswers(session.Figures(), report.station);
                return;
            }
            found.push_back({viaGateway ? std::nullopt : std::optional<LineSettings>(line), report});
            ShowFound(output, found.back());
        };
        for (const std::uint8_t station : options.stations) {
            // Checked between stations, so a station already begun is carried through to its
            // verdict.
            if (interrupt.Requested())
                break;
            const auto report = ScanStation(session, station, wait);
            if (!report) {
                output.Error(report.Error().message);
                portFailed = true;
                break;
            }
            // Counted once the verdict is in. A station cut off by a port failure is not counted,
            // nor is a repeat below.
            ++asked;
            take(*report);
            // A fixed wait would be the same the second time, so only a fitted one makes a repeat
            // worthwhile.
            if (!options.fitted)
                continue;
            // A silent station that has answered late since was there, only
            // slower than the wait: asked once more, at the wait grown since.
            for (auto late = silent.begin(); late != silent.end() && !portFailed;) {
                // Noted with 0 late answers and still at 0, the station is passed over; at 1 it is
                // asked again.
                if (LateAnswers(session.Figures(), late->first) == late->second) {
                    ++late;
                    continue;
                }
                // The number is copied because erase destroys the entry. Erasing before asking,
                // and not noting a second silence, limits each entry to one repeat and lets the
                // loop end.
                const std::uint8_t again = late->first;
                late = silent.erase(late);
                const auto second = ScanStation(session, again, wait);
                if (!second) {
                    output.Error(second.Error().message);
                    portFailed = true;
                } else if (second->verdict != StationVerdict::Silent) {
                    take(*second);
                }
            }
            if (portFailed)
                break;
        }
        // The breaks above leave only the station loop, so the same conditions are tested again to
        // stop the rates.
        if (portFailed || interrupt.Requested())
            break;
    }
    if (!output.Json())
        ShowTable(output, found, asked);
    // Fitted once more from the final figures, so it includes the answers that came after the last
    // wait was worked out.
    if (options.fitted)
        ShowTurnaround(output, wait.Turnaround(session.Figures()));
    // The order sets which code wins: a port failure outranks units already found, and an empty
    // result is settled before collisions are looked for.
    if (portFailed)
        return ExitCode::PortFailed;
    if (found.empty()) {
        output.Error(QStringLiteral("scan: nothing answered at %1 station(s)").arg(asked));
        return ExitCode::NoReply;
    }
    // One collision is enough: three plain units and one collision end with Collision.
    const bool collided = std::any_of(found.begin(), found.end(), [](const Found& one) {
        return one.report.verdict == StationVerdict::Collision;
    });
    return collided ? ExitCode::Collision : ExitCode::Done;
}
