/*
 * Finds units on a serial port whose station and line mode are not known, by trying line settings
 * one after another. PortProbe::Run takes each mode from a DetectionPlan, sets the line to it and
 * steps a CandidateProbe: NextRequest gives the frame to send, the exchange is reduced to a
 * ProbeReading, and Take moves the candidate on until no request is left. The outcome goes back to
 * the plan, which drops a lost port, and a find is passed on at its first sighting. The candidate
 * sends nothing itself, so each request needs its Take.
 */
#include "unit/Detection.h"

#include "bus/StationScan.h"
#include "device/Requests.h"
#include "device/StationDigits.h"
#include "protocol/ModbusCodes.h"
#include "protocol/ReplyFields.h"
#include "serial/AdapterLatency.h"

#include <algorithm>
#include <utility>

namespace {

// An index into kBaudOfCode; its rate is tried ahead of the others.
constexpr std::uint16_t kDefaultBaudCode = 5; // 9600

// An exception keeps its frame but has no word, so a caller that needs a register value must test
// the word too.
ProbeReading AnswerReading(const ByteFrame& reply, bool exception, std::uint8_t exceptionCode)
{
    if (exception)
        return {ProbeReply::Exception, reply, std::nullopt, exceptionCode};
    return {ProbeReply::Answer, reply, ReplyWord(reply, RegisterPos(0)), 0};
}

// Another station's frame says a unit is there, just not the one asked; a
// late answer, an echo or nothing at all says nothing.
ProbeReply ReplyOfFault(ReplyFault fault)
{
    if (fault == ReplyFault::OtherStation)
        return ProbeReply::OtherStation;
    return SpoilsAnswer(fault) ? ProbeReply::Spoilt : ProbeReply::Silent;
}

} // namespace

// An exception finds a unit here as well as an answer does, since no station number has to be read
// out of the reply; the search ends with the probe.
ProbeRules AnyAnswerRules(ByteFrame probe)
{
    return {std::move(probe), true, false};
}

// Asks station 0 for the station register, so that the answer's word tells the station. An
// exception has no such word and finds nothing.
ProbeRules StationRules()
{
    return {ReadRequest(0, BlockInfo(Block::Station).address, 1), false, true};
}

AnswerWait ProbeWait(const ProbeRules& rules, WaitFrom from, double bitsPerCharacter, std::int32_t rate,
                     std::chrono::microseconds turnaround)
{
    const ByteFrame& probe = rules.probe;
    // An answer repeats the probe's station and function bytes, so these two stand in for the
    // reply's head. A probe too short to have them is given the longest frame.
    const std::size_t known = probe.size() < 2 ? 0 : ExpectedReplyLength(probe, ByteFrame {probe[0], probe[1]});
    const std::size_t longest = known == 0 ? RtuMaster::kLongestFrame : known;
    // A one-register read is answered in 7 bytes and an exception takes 5: the shortest reply is 5
    // when an exception counts as a find, else 7.
    const std::size_t shortest = rules.exceptionFinds ? std::min(longest, modbus::kExceptionLength) : longest;
    return ExchangeWait(probe.size(), shortest, longest, from, bitsPerCharacter, rate, turnaround);
}

ProbeReading ReadingOf(const Exchange& exchange)
{
    switch (exchange.status) {
    case ExchangeStatus::Answer:
        return AnswerReading(exchange.reply, false, 0);
    case ExchangeStatus::Exception:
        return AnswerReading(exchange.reply, true, exchange.exceptionCode);
    case ExchangeStatus::LineFailed:
        return ProbeReading::Of(ProbeReply::Lost);
    case ExchangeStatus::CopyOnly:
    case ExchangeStatus::NoReply:
    case ExchangeStatus::BadReply:
        // What these three say about the line depends on the fault recorded with the exchange, not
        // on the status.
        break;
    }
    return ProbeReading::Of(ReplyOfFault(exchange.fault));
}

ProbeReading ReadingOf(const ReplyCheck* answer, std::span<const ReplyCheck> dropped)
{
    if (answer != nullptr && answer->IsAnswer())
        return AnswerReading(answer->reply, answer->exception, answer->exceptionCode);
    // Of several frames dropped, the one that says most about the line.
    ProbeReply reply = ProbeReply::Silent;
    // OtherStation outranks Spoilt, and Spoilt outranks Silent, in whatever order they came:
    // Spoilt, OtherStation, Spoilt gives OtherStation.
    for (const ReplyCheck& frame : dropped) {
        const ProbeReply said = ReplyOfFault(frame.fault);
        if (said == ProbeReply::OtherStation || (said == ProbeReply::Spoilt && reply == ProbeReply::Silent))
            reply = said;
    }
    return ProbeReading::Of(reply);
}

// After the other outcomes, silence and an unsupported rate among them, the port stays in for the
// next mode.
bool LeavesRun(ProbeOutcome outcome)
{
    return outcome == ProbeOutcome::NotOpened || outcome == ProbeOutcome::Lost;
}

CandidateProbe::CandidateProbe(const ProbeRules& rules)
    : m_rules(rules)
{
}

// Changes nothing: the same request comes back until Take is given its reading.
std::optional<ByteFrame> CandidateProbe::NextRequest() const
{
    switch (m_step) {
    case Step::Probe:
        return m_rules.probe;
    case Step::HardwareId:
        // This step is entered only with a station from 1 to kHighestStation, so the mask loses
        // nothing.
        return ReadRequest(static_cast<std::uint8_t>(*m_find.station & 0xFF), BlockInfo(Block::HardwareId).address, 1);
    case Step::Done:
        break;
    }
    return std::nullopt;
}

std::optional<AnswerWait> CandidateProbe::Wait(WaitFrom from, double bitsPerCharacter, std::int32_t rate,
                                               std::chrono::microseconds turnaround) const
{
    // The hardware ID read gets no wait of its own; Run then leaves the timing to the master.
    if (m_step != Step::Probe)
        return std::nullopt;
    return ProbeWait(m_rules, from, bitsPerCharacter, rate, turnaround);
}

void CandidateProbe::Take(const ProbeReading& reading)
{
    if (m_step == Step::Probe) {
        TakeProbeAnswer(reading);
        return;
    }
    if (m_step == Step::HardwareId) {
        // A unit that answered for its station and keeps its ID to itself
        // (refusing, or gone since) is still a unit found.
        if (reading.reply == ProbeReply::Answer)
            m_find.hardwareId = reading.word;
        m_outcome = ProbeOutcome::Answered;
        m_step = Step::Done;
    }
}

void CandidateProbe::TakeProbeAnswer(const ProbeReading& reading)
{
    // Set first, so that each early return below ends the candidate; only a station that can be
    // asked moves it on again.
    m_step = Step::Done;
    const bool finds = reading.reply == ProbeReply::Answer
                    || (reading.reply == ProbeReply::Exception && m_rules.exceptionFinds);
    // An answer without a word is no find when the station has to come from it. Spoilt frames and
    // those of other stations end as Silent too; only Lost is kept apart.
    if (!finds || (m_rules.askHardwareId && !reading.word)) {
        m_outcome = reading.reply == ProbeReply::Lost ? ProbeOutcome::Lost : ProbeOutcome::Silent;
        return;
    }
    m_find.answer = reading.frame;
    m_outcome = ProbeOutcome::Answered;
    if (!m_rules.askHardwareId)
        return;
    m_find.station = reading.word;
    // Station 0 and 248 up cannot be asked on their own: found, ID unknown.
    if (*reading.word >= 1 && *reading.word <= kHighestStation) {
        // Answered is held back until the second reading is in. Station 17 goes this way; station
        // 0 is Answered at once, with no hardware ID.
        m_outcome = ProbeOutcome::Waiting;
        m_step = Step::HardwareId;
    }
}

DetectionPlan::DetectionPlan(std::size_t ports, std::size_t modes)
    : m_modes(modes)
{
    for (std::size_t port = 0; port < ports; ++port)
        m_ports.push_back(port);
}

// Hands out each mode index once, with the ports still in the run; it ends when either the modes
// or the ports are used up.
std::optional<DetectionPlan::Step> DetectionPlan::Next()
{
    if (m_next >= m_modes || m_ports.empty())
        return std::nullopt;
    return Step {m_next++, m_ports};
}

void DetectionPlan::Take(std::size_t port, ProbeOutcome outcome)
{
    if (LeavesRun(outcome))
        std::erase(m_ports, port);
}

bool UnitsSeen::FirstSighting(const ProbeFind& find)
{
    // True only when the entry is new, so a unit met again at a later mode with the same station
    // and ID is not reported twice.
    return m_seen.emplace(find.station, find.hardwareId).second;
}

std::vector<LineSettings> ProbeSettings(bool allModes)
{
    std::vector<std::int32_t> rates {kBaudOfCode[kDefaultBaudCode]};
    for (std::size_t code = kFirstBaudCode; code < kBaudOfCode.size(); ++code) {
        if (code != kDefaultBaudCode)
            rates.push_back(kBaudOfCode[code]);
    }
    std::vector<std::pair<Parity, StopBits>> modes {{Parity::None, StopBits::One}};
    if (allModes) {
        modes.insert(modes.end(), {{Parity::None, StopBits::Two},
                                   {Parity::Even, StopBits::One},
                                   {Parity::Even, StopBits::Two},
                                   {Parity::Odd, StopBits::One},
                                   {Parity::Odd, StopBits::Two}});
    }
    // Rates vary fastest: every rate is tried at no parity and one stop bit, the default rate
    // first, before the next parity and stop bits begin.
    std::vector<LineSettings> settings;
    for (const auto& [parity, stopBits] : modes) {
        for (const std::int32_t rate : rates)
            settings.push_back({rate, parity, stopBits});
    }
    return settings;
}

std::optional<std::vector<PortName>> ParsePortList(const QString& text)
{
    std::vector<PortName> ports;
    const auto addNumber = [&ports](int number) {
        const auto port = ResolvePort(QStringLiteral("COM%1").arg(number));
        // A number that does not resolve is passed over, so a well-formed list can still give no
        // ports.
        if (port)
            ports.push_back(*port);
    };
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString item = piece.trimmed();
        if (item.isEmpty())
            return std::nullopt;
        // A device path is taken as it stands, and tested for ahead of the split because it may
        // hold a hyphen.
        if (item.contains(QLatin1Char('/'))) {
            ports.push_back({item, item});
            continue;
        }
        const QStringList bounds = item.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = bounds.front().toInt(&firstOk);
        const int last = bounds.size() == 2 ? bounds.back().toInt(&lastOk) : first;
        // "5-7" gives 5, 6 and 7, and "5" is a range of one. "7-5", "0", "-3" and "1-2-3" each
        // reject the whole list, not just the item.
        if (bounds.size() > 2 || !firstOk || (bounds.size() == 2 && !lastOk) || first < 1 || last < first)
            return std::nullopt;
        for (int number = first; number <= last; ++number)
            addNumber(number);
    }
    return ports;
}

PortProbe::PortProbe(Line& line, const Clock& clock, PortName port, MasterOptions options)
    : m_line(line)
    , m_clock(clock)
    , m_port(std::move(port))
    , m_options(options)
{
}

// False means that nothing was tried: no modes, or a port that did not open. A line lost midway
// still gives true. `found` is called while the line is open.
bool PortProbe::Run(std::span<const LineSettings> modes, std::chrono::milliseconds turnaround,
                    const std::function<void(const FoundUnit&)>& found)
{
    if (modes.empty() || !m_line.Open(m_port.devicePath, modes.front()))
        return false;
    RtuMaster master(m_line, m_clock, m_options, modes.front());
    // The pace is read from the master when asked for, so it follows the mode from one LineChanged
    // to the next.
    FiguresFeed feed(m_figures, [&master] { return LinePace {master.Settings().BitsPerCharacter(), master.Settings().baud}; });
    master.Observe(&feed);
    const auto floor = FitFloor(m_port.devicePath);
    const auto fit = [&] { return ::FitTurnaround(m_figures, turnaround, floor); };
    const ProbeRules rules = StationRules();
    // The one port is number 0 to the plan; losing it empties the plan's list and so ends the
    // loop.
    DetectionPlan plan(1, modes.size());
    UnitsSeen seen;
    while (const auto step = plan.Next()) {
        const LineSettings& mode = modes[step->mode];
        if (!m_line.Configure(mode)) {
            // A mode the line refuses is skipped, and the port stays in for the next.
            plan.Take(0, ProbeOutcome::RateUnsupported);
            continue;
        }
        master.LineChanged(mode);
        // When fitted, the allowance is worked out anew for each mode from the figures gathered so
        // far.
        const auto allowance = m_fitted ? fit().wait : std::chrono::microseconds(turnaround);
        CandidateProbe candidate(rules);
        while (const auto request = candidate.NextRequest()) {
            // The master waits for an answer's first byte from the request's
            // last bit and for the rest on its own.
            const auto wait = candidate.Wait(WaitFrom::LastBit, mode.BitsPerCharacter(), mode.baud, allowance);
            candidate.Take(ReadingOf(wait ? master.Transact(*request, wait->begun, 0) : master.Transact(*request)));
        }
        plan.Take(0, candidate.Outcome());
        const ProbeFind& find = candidate.Find();
        // With StationRules, Answered implies that a station was read, which the dereference below
        // relies on.
        if (candidate.Outcome() == ProbeOutcome::Answered && seen.FirstSighting(find))
            found({m_port, mode, *find.station, find.hardwareId, m_fitted ? std::optional(fit()) : std::nullopt});
    }
    m_line.Close();
    return true;
}
