#include "service/LinePoller.h"

#include "bus/StationScan.h"
#include "device/Requests.h"
#include "line/BlockingLine.h"
#include "line/PortName.h"
#include "protocol/ReplyFields.h"
#include "service/LocalClock.h"
#include "service/UnitSchedule.h"
#include "unit/Session.h"

#include <optional>
#include <utility>

namespace {

constexpr std::chrono::milliseconds kConnectTimeout {3000};

// What the line's thread remembers of each unit between its polls.
struct UnitMemory {
    std::optional<TimePoint> lastAnswer;
    QDateTime lastRead;
    std::vector<std::uint16_t> words;
    std::optional<std::uint16_t> hardwareId;
    std::optional<bool> up; // as last announced
};

// The port, its line and the session on it, opened again after a failure.
class LineHolder {
public:
    LineHolder(const LineConfig& config, const PollerSeams& seams, LineFigures& figures)
        : m_config(config)
        , m_seams(seams)
        , m_figures(figures)
    {
        m_link.port = config.port;
        m_link.line = config.line;
        m_link.master = config.master;
        m_link.connectTimeout = kConnectTimeout;
    }

    // The session, opened now when it was not; nullptr with the reason
    // when the port cannot be had.
    Session* Get(QString& why)
    {
        if (m_session)
            return &*m_session;
        const auto port = ResolvePort(m_config.port);
        if (!port) {
            why = port.Error().message;
            return nullptr;
        }
        m_line = m_seams.lineFor(port->devicePath);
        m_session.emplace(*m_line, m_seams.clock, *port, m_link, m_figures);
        if (const auto failure = m_session->Open()) {
            why = failure->message;
            Drop();
            return nullptr;
        }
        return &*m_session;
    }

    void Drop()
    {
        m_session.reset();
        m_line.reset();
    }

private:
    const LineConfig& m_config;
    const PollerSeams& m_seams;
    LineFigures& m_figures;
    LinkOptions m_link;
    std::unique_ptr<Line> m_line;
    std::optional<Session> m_session; // destroyed before the line it holds
};

// What a poll leaves of the unit: its memory, its availability announced
// when it changed, and its reading (fresh, stale or offline) handed on.
void Settle(const LineConfig& config, const PollerSink& sink, std::chrono::milliseconds staleBound, std::uint8_t station,
            UnitMemory& unit, UnitReading reading, const std::optional<std::vector<std::uint16_t>>& words, TimePoint now)
{
    if (words) {
        unit.lastAnswer = now;
        unit.lastRead = reading.time;
        unit.words = *words;
        reading.temperatureWords = *words;
        if (reading.hardwareId && unit.hardwareId && *reading.hardwareId != *unit.hardwareId) {
            reading.replacedId = unit.hardwareId;
            sink.log(QStringLiteral("line %1 station %2: hardware ID %3 where %4 was: another unit at this station")
                           .arg(config.name)
                           .arg(station)
                           .arg(*reading.hardwareId)
                           .arg(*unit.hardwareId));
        }
        if (reading.hardwareId)
            unit.hardwareId = reading.hardwareId;
        else
            reading.hardwareId = unit.hardwareId;
    } else {
        reading.hardwareId = unit.hardwareId;
        if (unit.lastAnswer && now - *unit.lastAnswer <= staleBound) {
            reading.state = UnitReading::State::Stale;
            reading.temperatureWords = unit.words;
            reading.lastRead = unit.lastRead;
        } else {
            reading.state = UnitReading::State::Offline;
        }
    }
    // Lost once it is offline, found at its first answer.
    const bool up = reading.state != UnitReading::State::Offline;
    if (unit.up != up) {
        sink.log(up ? QStringLiteral("line %1 station %2: unit found").arg(config.name).arg(station)
                      : QStringLiteral("line %1 station %2: unit lost: no answer").arg(config.name).arg(station));
        unit.up = up;
        sink.availability(config.name, station, up);
    }
    sink.reading(std::move(reading));
}

} // namespace

std::vector<std::chrono::milliseconds> LinePhases(const std::vector<LineConfig>& lines)
{
    std::vector<std::chrono::milliseconds> phases;
    const auto count = static_cast<std::int64_t>(lines.size());
    for (std::int64_t n = 0; n < count; ++n)
        phases.push_back(lines[static_cast<std::size_t>(n)].interval * n / count);
    return phases;
}

LinePoller::LinePoller(LineConfig line, int staleIntervals, std::chrono::milliseconds longestBackOff, PollerSink sink,
                       std::chrono::milliseconds phase)
    : m_config(std::move(line))
    , m_staleIntervals(staleIntervals)
    , m_longestBackOff(longestBackOff)
    , m_sink(std::move(sink))
    , m_phase(phase)
{
}

LinePoller::~LinePoller()
{
    Stop();
}

void LinePoller::Start()
{
    // A QThread brings the event dispatcher that Qt Serial Port's and the
    // socket's notifiers need, though no event loop runs on it.
    m_thread.reset(QThread::create([this] { Run(); }));
    m_thread->start();
}

void LinePoller::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
}

bool LinePoller::WaitUntil(TimePoint until)
{
    std::unique_lock lock(m_mutex);
    // Most waits are for a time already past (the next exchange of a poll,
    // the next unit of a burst): no call into the system for those.
    if (until <= std::chrono::steady_clock::now())
        return !m_stop;
    return !m_wake.wait_until(lock, until, [this] { return m_stop; });
}

void LinePoller::Run()
{
    const SteadyClock clock;
    if (m_phase > std::chrono::milliseconds::zero() && !WaitUntil(clock.Now() + m_phase))
        return;
    const PollerSeams seams {clock, [](const QString& devicePath) { return LineFor(devicePath, kConnectTimeout); },
                             [this](TimePoint until) { return WaitUntil(until); }};
    PollLine(m_config, m_staleIntervals, m_longestBackOff, m_sink, seams);
}

void PollLine(const LineConfig& config, int staleIntervals, std::chrono::milliseconds longestBackOff, const PollerSink& sink,
              const PollerSeams& seams)
{
    const Clock& clock = seams.clock;
    UnitSchedule schedule(config.stations, config.interval, longestBackOff, clock.Now(), config.master.retries);
    std::vector<UnitMemory> memory(schedule.Size());
    LineFigures figures;
    LineHolder holder(config, seams, figures);
    LocalClock wallClock;
    QString lastLineError;
    TimePoint lineFreeAt = clock.Now();
    const auto staleBound = config.interval * staleIntervals;
    const std::chrono::microseconds replyWait = config.master.timeout + config.turnaround;

    // One exchange, after the gap the line needs; nullopt when the line failed.
    const auto ask = [&](Session& session, const ByteFrame& request, int retries) -> std::optional<Exchange> {
        if (!seams.waitUntil(lineFreeAt))
            return std::nullopt;
        // A silent unit is asked again by the schedule, behind the others.
        Exchange exchange = session.Master().Transact(request, replyWait, retries, RtuMaster::Retry::AfterSpoiltOnly);
        lineFreeAt = clock.Now() + config.gap;
        if (exchange.status == ExchangeStatus::LineFailed)
            sink.lineFailed(config.name);
        return exchange;
    };

    for (;;) {
        const std::size_t index = schedule.Next();
        if (!seams.waitUntil(schedule.At(index).due))
            return;
        const std::uint8_t station = schedule.At(index).station;
        UnitMemory& unit = memory[index];
        UnitReading reading;
        reading.line = config.name;
        reading.station = station;
        reading.time = wallClock.Now();

        std::optional<std::vector<std::uint16_t>> words;
        bool silent = false; // no answer, or only spoilt ones
        QString why;
        if (Session* session = holder.Get(why)) {
            if (!lastLineError.isEmpty())
                sink.log(QStringLiteral("line %1: port open again: %2").arg(config.name, session->Port().Label()));
            lastLineError.clear();
            const RegisterBlock& temperatures = BlockInfo(Block::Temperatures);
            const int retries = schedule.Missing(index) ? 0 : config.master.retries;
            const auto exchange = ask(*session, ReadRequest(station, temperatures.address, temperatures.RegisterCount()), retries);
            if (!exchange)
                return;
            if (exchange->Answered())
                words = ReplyWords(exchange->reply, temperatures.RegisterCount());
            else
                silent = exchange->status == ExchangeStatus::NoReply || exchange->status == ExchangeStatus::BadReply;
            if (exchange->status == ExchangeStatus::LineFailed)
                why = exchange->lineError.isEmpty() ? QStringLiteral("the port went away") : exchange->lineError;
            if (words) {
                // The module temperature and the hardware ID lie side by side.
                const RegisterBlock& module = BlockInfo(Block::ModuleTemperature);
                const auto more = ask(*session, ReadRequest(station, module.address, 2), retries);
                if (!more)
                    return;
                if (const auto pair = more->Answered() ? ReplyWords(more->reply, 2) : std::nullopt) {
                    reading.moduleWord = (*pair)[0];
                    reading.hardwareId = (*pair)[1];
                }
            }
            sink.figures(config.name, figures);
            if (!why.isEmpty()) {
                sink.log(QStringLiteral("line %1: %2: %3").arg(config.name, session->Port().Label(), why));
                lastLineError = why;
                holder.Drop();
            }
        } else if (why != lastLineError) {
            sink.log(QStringLiteral("line %1: %2").arg(config.name, why));
            lastLineError = why;
        }

        const TimePoint now = clock.Now();
        if (words)
            schedule.Answered(index, now);
        else if (!silent)
            schedule.Missed(index, now);
        else if (schedule.Silent(index, now))
            continue; // its turn goes on after the others due
        Settle(config, sink, staleBound, station, unit, std::move(reading), words, now);
    }
}
