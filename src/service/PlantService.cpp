/*
 * Runs the service's parts in order: the disk queue and sequence numbers, the metrics page, the
 * broker link if one is configured, then a poller for each line. Readings come in on the pollers'
 * threads, get a sequence number under m_mutex, are recorded in the metrics and go on to the
 * publisher. The callbacks read m_config, m_metrics and m_publisher without that lock, so these
 * are set up before the pollers start and replaced only after they have stopped.
 */
#include "service/PlantService.h"

#include "service/Discovery.h"

#include <QDir>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>

#include <utility>

PlantService::PlantService(ServiceConfig config, Log log)
    : m_config(std::move(config))
    , m_log(std::move(log))
{
}

PlantService::~PlantService()
{
    // The pollers' threads call into this object, so they end before its members go.
    Stop();
}

std::optional<Failure> PlantService::OpenState()
{
    // A reload with the same folder keeps the open queue and takes just the new limit. m_queue is
    // tested too: after a failed open m_stateFolder still names the earlier folder, with no queue
    // behind it.
    if (m_queue && m_stateFolder == m_config.stateFolder) {
        m_queue->SetLimit(static_cast<std::size_t>(m_config.queueLimit));
        return std::nullopt;
    }
    m_queue.reset();
    m_sequences.reset();
    const QString folder = m_config.stateFolder;
    auto queue = std::make_unique<DiskQueue>(QDir(folder).filePath(QStringLiteral("queue")), static_cast<std::size_t>(m_config.queueLimit));
    if (const auto failure = queue->Open())
        return Failure {ExitCode::OutputFailed, *failure};
    auto sequences = std::make_unique<SequenceBook>(QDir(folder).filePath(QStringLiteral("sequences")));
    if (const auto failure = sequences->Open())
        return Failure {ExitCode::OutputFailed, *failure};
    if (queue->Spoilt() > 0)
        m_log(QStringLiteral("queue: a record cut short by a crash was dropped"));
    if (queue->Size() > 0)
        m_log(QStringLiteral("queue: %1 readings from before wait for the broker").arg(queue->Size()));
    // Set only now that both are open: a failure above leaves neither member filled.
    m_queue = std::move(queue);
    m_sequences = std::move(sequences);
    m_stateFolder = folder;
    return std::nullopt;
}

std::optional<Failure> PlantService::Listen()
{
    const auto& wanted = m_config.prometheus;
    // An unchanged address keeps its server across a reload; the route looks m_metrics up at each
    // request, so it renders the new object from Start.
    if (m_http && wanted && m_listening && wanted->host == m_listening->host && wanted->port == m_listening->port)
        return std::nullopt;
    m_http.reset();
    m_listening.reset();
    if (!wanted)
        return std::nullopt;
    auto http = std::make_unique<QHttpServer>();
    http->route(QStringLiteral("/metrics"), [this] {
        return QHttpServerResponse(QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"), m_metrics->Render());
    });
    if (http->listen(QHostAddress(wanted->host), wanted->port) == 0)
        return Failure {ExitCode::PortFailed, QStringLiteral("prometheus: cannot listen on %1:%2").arg(wanted->host).arg(wanted->port)};
    m_http = std::move(http);
    m_listening = wanted;
    return std::nullopt;
}

std::optional<Failure> PlantService::Start()
{
    m_metrics = std::make_unique<ServiceMetrics>();
    if (auto failure = OpenState())
        return failure;
    if (auto failure = Listen())
        return failure;
    if (m_config.mqtt) {
        // Runs with the publisher's queue lock held, on the lines' threads as well as its own:
        // calling back into the publisher from here would deadlock.
        m_publisher = std::make_unique<MqttPublisher>(m_config, *m_queue, m_log, [this](std::size_t length, std::uint64_t dropped, bool connected) {
            m_metrics->Queue(length, dropped, connected);
        });
        if (const auto failure = m_publisher->Start())
            return Failure {ExitCode::PortFailed, *failure};
    }
    StartParts();
    return std::nullopt;
}

void PlantService::StartParts()
{
    const auto phases = LinePhases(m_config.lines);
    for (std::size_t n = 0; n < m_config.lines.size(); ++n) {
        const LineConfig& line = m_config.lines[n];
        for (const std::uint8_t station : line.stations)
            m_metrics->AddUnit(line.name, station);
        PollerSink sink;
        sink.reading = [this](UnitReading reading) { OnReading(std::move(reading)); };
        sink.availability = [this](const QString& name, std::uint8_t station, bool up) { OnAvailability(name, station, up); };
        sink.figures = [this](const QString& name, const LineFigures& figures) { m_metrics->Figures(name, figures); };
        sink.lineFailed = [this](const QString& name) { m_metrics->LineFailed(name); };
        sink.log = m_log;
        m_pollers.push_back(std::make_unique<LinePoller>(line, m_config.staleIntervals, m_config.longestBackOff, std::move(sink), phases[n]));
        m_pollers.back()->Start();
    }
}

void PlantService::StopParts()
{
    // The lines first: nothing may come for a publisher that is gone.
    for (auto& poller : m_pollers)
        poller->Stop();
    m_pollers.clear();
    if (m_publisher)
        m_publisher->Stop();
    // It holds references to m_config and the queue, so it goes before a reload replaces either.
    m_publisher.reset();
}

// May run twice, as when the destructor follows it: the second run finds no pollers or publisher
// and just syncs again.
void PlantService::Stop()
{
    StopParts();
    if (m_queue) {
        if (const auto failure = m_queue->Sync())
            m_log(*failure);
    }
}

// When this returns a failure nothing is polled: the old pollers have stopped and no new ones have
// begun.
std::optional<Failure> PlantService::Reload(ServiceConfig config)
{
    StopParts();
    m_config = std::move(config);
    {
        const std::lock_guard lock(m_mutex);
        // Forgotten so that each unit's next reading with a hardware ID announces it again under
        // the new configuration.
        m_announcedIds.clear();
    }
    return Start();
}

// The pointer leads into m_config.lines and lasts until a reload replaces them.
const LineConfig* PlantService::LineNamed(const QString& name) const
{
    for (const LineConfig& line : m_config.lines) {
        if (line.name == name)
            return &line;
    }
    return nullptr;
}

void PlantService::OnReading(UnitReading reading)
{
    const LineConfig* line = LineNamed(reading.line);
    if (!line)
        return;
    // Filled under the lock but published after it, so that the other lines don't wait on the
    // publisher.
    std::vector<std::pair<QString, QByteArray>> discovery;
    {
        const std::lock_guard lock(m_mutex);
        std::optional<QString> failure;
        // Counted per unit: station 5 on line "A" has the key "A/5". A failure is logged and the
        // reading still goes on.
        reading.seq = m_sequences->Next(reading.line + QLatin1Char('/') + QString::number(reading.station), failure);
        if (failure)
            m_log(QStringLiteral("sequence numbers: %1").arg(*failure));
        if (reading.hardwareId && m_config.mqtt && m_config.mqtt->homeAssistant) {
            // try_emplace leaves a known ID as it is, so a unit is announced at its first ID and
            // at a change: X, X, Y announces twice.
            auto [known, added] = m_announcedIds.try_emplace({reading.line, reading.station}, *reading.hardwareId);
            if (added || known->second != *reading.hardwareId) {
                known->second = *reading.hardwareId;
                discovery = DiscoveryMessages(m_config, *line, reading.station, *reading.hardwareId);
            }
        }
    }
    if (reading.replacedId)
        m_metrics->HardwareIdChanged(reading.line, reading.station);
    m_metrics->Record(reading);
    if (!m_publisher)
        return;
    for (const auto& [topic, message] : discovery)
        m_publisher->Retain(topic, message);
    m_publisher->Add(m_config.UnitTopic(*line, reading.station), ReadingMessage(reading));
}

void PlantService::OnAvailability(const QString& name, std::uint8_t station, bool up)
{
    const LineConfig* line = LineNamed(name);
    // Retained by topic, so a connect after an outage publishes just the latest state, not each
    // change in between.
    if (line && m_publisher)
        m_publisher->Retain(AvailabilityTopic(m_config, *line, station), up ? QByteArrayLiteral("online") : QByteArrayLiteral("offline"));
}
