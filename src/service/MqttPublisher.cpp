#include "service/MqttPublisher.h"

#include <QSysInfo>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kQos = 1;
constexpr auto kShortestReconnect = std::chrono::seconds(1); // doubled up to the longest
constexpr auto kLongestReconnect = std::chrono::seconds(60);
constexpr int kLoopWaitMs = 200;             // one turn of the network loop at most
constexpr auto kClosingBound = std::chrono::seconds(2); // for the last packets at a stop
constexpr auto kSyncEvery = std::chrono::seconds(1);
// Records unacknowledged on the connection at most; libmosquitto is told
// the same so that it holds none back of its own.
constexpr std::size_t kWindow = 100;
constexpr auto kRefusedPublishWait = std::chrono::milliseconds(100);
constexpr std::uint64_t kDropsPerLog = 1000;
const char* const kSystemAuthorities = "/etc/ssl/certs";

void InitialiseLibrary()
{
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
}

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

MqttPublisher::MqttPublisher(const ServiceConfig& config, DiskQueue& queue, Log log, QueueState state)
    : m_config(config)
    , m_queue(queue)
    , m_log(std::move(log))
    , m_state(std::move(state))
{
}

MqttPublisher::~MqttPublisher()
{
    Stop();
}

QString MqttPublisher::StatusTopic() const
{
    return m_config.TopicHead() + QStringLiteral("status");
}

std::optional<QString> MqttPublisher::Start()
{
    InitialiseLibrary();
    const MqttConfig& mqtt = *m_config.mqtt;
    // One broker serves many services: the client ID names this one.
    QString id = mqtt.clientId;
    if (id.isEmpty())
        id = QStringLiteral("tk47m-") + (m_config.site.isEmpty() ? QSysInfo::machineHostName() : m_config.site);
    m_client = mosquitto_new(Utf8(id).constData(), true, this);
    if (!m_client)
        return QStringLiteral("mqtt: cannot make a client: %1").arg(QString::fromLocal8Bit(mosquitto_strerror(MOSQ_ERR_NOMEM)));
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(m_client, MOSQ_OPT_SEND_MAXIMUM, static_cast<int>(kWindow));
    if (!mqtt.user.isEmpty()) {
        const QByteArray password = mqtt.password ? Utf8(*mqtt.password) : QByteArray();
        mosquitto_username_pw_set(m_client, Utf8(mqtt.user).constData(), mqtt.password ? password.constData() : nullptr);
    }
    if (mqtt.tls) {
        const QByteArray ca = Utf8(mqtt.caFile);
        const int rc = mosquitto_tls_set(m_client, ca.isEmpty() ? nullptr : ca.constData(), ca.isEmpty() ? kSystemAuthorities : nullptr,
                                         nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("mqtt: TLS: %1").arg(QString::fromLocal8Bit(mosquitto_strerror(rc)));
    }
    const QByteArray status = Utf8(StatusTopic());
    mosquitto_will_set(m_client, status.constData(), 7, "offline", kQos, true);
    // Our own network thread: libmosquitto's never starts when the first
    // connect fails (a broker down when the service starts), and stops at
    // the errors it takes for fatal; a service retries whatever happened.
    mosquitto_threaded_set(m_client, true);
    mosquitto_connect_callback_set(m_client, &MqttPublisher::OnConnect);
    mosquitto_disconnect_callback_set(m_client, &MqttPublisher::OnDisconnect);
    mosquitto_publish_callback_set(m_client, &MqttPublisher::OnPublish);
    mosquitto_log_callback_set(m_client, &MqttPublisher::OnLibraryLog);
    m_network = std::thread([this] { Network(); });
    m_sender = std::thread([this] { Send(); });
    return std::nullopt;
}

void MqttPublisher::Stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_sender.joinable())
        m_sender.join();
    if (m_client) {
        bool connected = false;
        {
            const std::lock_guard lock(m_mutex);
            connected = m_connected;
        }
        // A clean disconnect sends no will: the status says it instead.
        if (connected) {
            const QByteArray status = Utf8(StatusTopic());
            mosquitto_publish(m_client, nullptr, status.constData(), 7, "offline", kQos, true);
        }
        mosquitto_disconnect(m_client);
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        if (m_network.joinable())
            m_network.join();
        mosquitto_destroy(m_client);
        m_client = nullptr;
    }
    const std::lock_guard queueLock(m_queueMutex);
    if (const auto failure = m_queue.Sync())
        m_log(*failure);
}

void MqttPublisher::Add(const QString& topic, const QByteArray& message)
{
    {
        // The queue's lock alone: the record's write to the disk holds up
        // neither the sender nor the acknowledgements.
        const std::lock_guard queueLock(m_queueMutex);
        if (const auto failure = m_queue.Push(topic, message))
            m_log(QStringLiteral("queue: %1").arg(*failure));
        const std::uint64_t dropped = m_queue.Dropped();
        if (dropped > m_droppedLogged && (m_droppedLogged == 0 || dropped - m_droppedLogged >= kDropsPerLog)) {
            m_log(QStringLiteral("queue full at %1 readings: the oldest dropped, %2 so far").arg(m_queue.Size()).arg(dropped));
            m_droppedLogged = dropped;
        }
        ReportQueued();
    }
    // The reading goes out from here when nobody else is handing records
    // over, without a wake of the sender for each. One that comes while
    // another thread hands over goes with that thread's next look.
    std::unique_lock lock(m_mutex);
    if (m_stop || m_publishing || !CanSend())
        return;
    const bool handed = HandOver(lock);
    // More than this one go (a backlog, a refusal) is the sender's.
    if ((!handed || CanSend()) && m_senderIdle)
        m_wake.notify_all();
}

void MqttPublisher::Retain(const QString& topic, const QByteArray& message)
{
    bool connected = false;
    {
        const std::lock_guard lock(m_mutex);
        m_retained[topic] = message;
        connected = m_connected;
    }
    // A connect meanwhile publishes it too: twice is harmless for state.
    if (connected)
        PublishRetained(topic, message);
}

void MqttPublisher::PublishRetained(const QString& topic, const QByteArray& message)
{
    const QByteArray name = Utf8(topic);
    mosquitto_publish(m_client, nullptr, name.constData(), static_cast<int>(message.size()), message.constData(), kQos, true);
}

bool MqttPublisher::WaitToRetry(std::chrono::seconds wait)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, wait, [this] { return m_closing; });
}

void MqttPublisher::Network()
{
    const MqttConfig& mqtt = *m_config.mqtt;
    const QByteArray host = Utf8(mqtt.host);
    std::chrono::seconds wait = kShortestReconnect;
    bool socket = false;
    bool tried = false;
    QString lastFailure;
    std::optional<std::chrono::steady_clock::time_point> closingSince;
    for (;;) {
        bool connected = false;
        {
            const std::lock_guard lock(m_mutex);
            if (m_closing && !closingSince)
                closingSince = std::chrono::steady_clock::now();
            connected = m_connected;
        }
        if (closingSince && (!socket || std::chrono::steady_clock::now() - *closingSince > kClosingBound))
            return;
        if (!socket && !closingSince) {
            // Without waiting for the TCP handshake: a stop is never held up.
            const int rc = tried ? mosquitto_reconnect_async(m_client) : mosquitto_connect_async(m_client, host.constData(), mqtt.port, mqtt.keepAlive);
            tried = true;
            if (rc != MOSQ_ERR_SUCCESS) {
                const QString why = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromLocal8Bit(mosquitto_strerror(rc));
                if (why != lastFailure)
                    m_log(QStringLiteral("broker %1 not reached: %2; trying again, from %3 s to %4 s apart").arg(mqtt.url, why).arg(kShortestReconnect.count()).arg(kLongestReconnect.count()));
                lastFailure = why;
                if (!WaitToRetry(wait))
                    continue;
                wait = std::min(wait * 2, kLongestReconnect);
                continue;
            }
            socket = true;
        }
        const int rc = mosquitto_loop(m_client, kLoopWaitMs, 1);
        if (connected) {
            wait = kShortestReconnect;
            lastFailure.clear();
        }
        if (rc == MOSQ_ERR_SUCCESS)
            continue;
        socket = false;
        {
            const std::lock_guard lock(m_mutex);
            m_connected = false;
            ResetFlights();
            Report();
        }
        if (closingSince)
            continue;
        if (WaitToRetry(wait))
            wait = std::min(wait * 2, kLongestReconnect);
    }
}

bool MqttPublisher::CanSend()
{
    if (!m_connected || m_publishing || m_flights.size() >= kWindow)
        return false;
    const std::lock_guard queueLock(m_queueMutex);
    return m_queue.After(m_lastSent).has_value();
}

void MqttPublisher::Send()
{
    std::unique_lock lock(m_mutex);
    auto lastSync = std::chrono::steady_clock::now();
    while (!m_stop) {
        m_senderIdle = true;
        m_wake.wait_for(lock, kSyncEvery, [this] { return m_stop || CanSend(); });
        m_senderIdle = false;
        if (std::chrono::steady_clock::now() - lastSync >= kSyncEvery) {
            // The disk's few milliseconds without the lock, which every
            // line takes to queue its readings.
            DiskQueue::SyncJob job;
            {
                const std::lock_guard queueLock(m_queueMutex);
                job = m_queue.PrepareSync();
            }
            lock.unlock();
            const auto failure = DiskQueue::RunSync(job);
            lock.lock();
            {
                const std::lock_guard queueLock(m_queueMutex);
                m_queue.FinishSync(job, failure.has_value());
            }
            if (failure)
                m_log(QStringLiteral("queue: %1").arg(*failure));
            lastSync = std::chrono::steady_clock::now();
        }
        if (m_stop || !CanSend())
            continue;
        const std::uint64_t link = m_link;
        // Refused without a disconnect yet: not again at once.
        if (!HandOver(lock))
            m_wake.wait_for(lock, kRefusedPublishWait, [this, link] { return m_stop || m_link != link; });
    }
}

bool MqttPublisher::HandOver(std::unique_lock<std::mutex>& lock)
{
    // All that waits goes in one hand-over: readings that came while the
    // last went out, or a queue that waited for the broker.
    std::vector<DiskQueue::Entry> batch;
    std::unique_lock queueLock(m_queueMutex);
    for (std::uint64_t after = m_lastSent; m_flights.size() + batch.size() < kWindow;) {
        auto next = m_queue.After(after);
        if (!next)
            break;
        after = next->id;
        batch.push_back(std::move(*next));
    }
    queueLock.unlock();
    // Never into libmosquitto with the lock held: its loop thread may
    // hold its own locks while it waits for ours in a callback. An
    // acknowledgement may come before the call returns: it is kept.
    const std::uint64_t link = m_link;
    m_publishing = true;
    m_earlyAcks.clear();
    lock.unlock();
    std::vector<Flight> sent;
    int rc = MOSQ_ERR_SUCCESS;
    for (const DiskQueue::Entry& entry : batch) {
        const QByteArray topic = Utf8(entry.topic);
        int mid = 0;
        rc = mosquitto_publish(m_client, &mid, topic.constData(), static_cast<int>(entry.message.size()), entry.message.constData(),
                               kQos, false);
        if (rc != MOSQ_ERR_SUCCESS)
            break;
        sent.push_back({entry.id, mid, false});
    }
    lock.lock();
    m_publishing = false;
    // A disconnect meanwhile has cleared the flights: all goes again.
    if (link != m_link)
        return true;
    for (Flight& flight : sent) {
        flight.acked = m_earlyAcks.contains(flight.mid);
        m_lastSent = flight.id;
        m_flights.push_back(flight);
    }
    m_earlyAcks.clear();
    Settle();
    return rc == MOSQ_ERR_SUCCESS;
}

void MqttPublisher::Settle()
{
    const std::lock_guard queueLock(m_queueMutex);
    bool popped = false;
    while (!m_flights.empty() && m_flights.front().acked) {
        // Unless the bound has pushed it out meanwhile, it is the front.
        const auto front = m_queue.Front();
        if (front && front->id == m_flights.front().id) {
            m_queue.Pop();
            popped = true;
        }
        m_flights.pop_front();
    }
    if (popped)
        ReportQueued();
}

void MqttPublisher::ResetFlights()
{
    m_flights.clear();
    m_lastSent = 0;
    ++m_link;
}

void MqttPublisher::Report()
{
    const std::lock_guard queueLock(m_queueMutex);
    ReportQueued();
}

void MqttPublisher::ReportQueued()
{
    if (m_state)
        m_state(m_queue.Size(), m_queue.Dropped(), m_connected);
}

void MqttPublisher::OnConnect(mosquitto* client, void* self, int code)
{
    auto& publisher = *static_cast<MqttPublisher*>(self);
    std::unique_lock lock(publisher.m_mutex);
    if (code != 0) {
        if (code != publisher.m_lastRefusal)
            publisher.m_log(QStringLiteral("broker %1 refused the connection: %2").arg(publisher.m_config.mqtt->url, QString::fromLocal8Bit(mosquitto_connack_string(code))));
        publisher.m_lastRefusal = code;
        return;
    }
    std::size_t waiting = 0;
    {
        const std::lock_guard queueLock(publisher.m_queueMutex);
        waiting = publisher.m_queue.Size();
    }
    publisher.m_log(QString::fromLatin1(publisher.m_everConnected ? "broker %1 back: %2 readings waiting" : "broker %1 connected: %2 readings waiting")
                        .arg(publisher.m_config.mqtt->url)
                        .arg(waiting));
    publisher.m_everConnected = true;
    publisher.m_lastRefusal = -1;
    publisher.m_connected = true;
    // What was in flight when the link went is sent again: it may arrive
    // twice, its seq marking the second.
    publisher.ResetFlights();
    const std::map<QString, QByteArray> retained = publisher.m_retained;
    publisher.Report();
    lock.unlock();
    const QByteArray status = Utf8(publisher.StatusTopic());
    mosquitto_publish(client, nullptr, status.constData(), 6, "online", kQos, true);
    for (const auto& [topic, message] : retained)
        publisher.PublishRetained(topic, message);
    publisher.m_wake.notify_all();
}

void MqttPublisher::OnLibraryLog(mosquitto* /*client*/, void* self, int level, const char* text)
{
    // Its errors say why a connection cannot be made (a certificate that
    // does not verify); each once until another comes.
    if (level != MOSQ_LOG_ERR || text == nullptr)
        return;
    auto& publisher = *static_cast<MqttPublisher*>(self);
    const std::lock_guard lock(publisher.m_mutex);
    const QString message = QString::fromLocal8Bit(text);
    if (message == publisher.m_lastLibraryError)
        return;
    publisher.m_lastLibraryError = message;
    publisher.m_log(QStringLiteral("broker %1: %2").arg(publisher.m_config.mqtt->url, message));
}

void MqttPublisher::OnDisconnect(mosquitto* /*client*/, void* self, int code)
{
    auto& publisher = *static_cast<MqttPublisher*>(self);
    const std::lock_guard lock(publisher.m_mutex);
    if (publisher.m_connected && !publisher.m_stop)
        publisher.m_log(QStringLiteral("broker %1 lost: %2").arg(publisher.m_config.mqtt->url, QString::fromLocal8Bit(mosquitto_strerror(code))));
    publisher.m_connected = false;
    publisher.ResetFlights();
    publisher.Report();
}

void MqttPublisher::OnPublish(mosquitto* /*client*/, void* self, int mid)
{
    auto& publisher = *static_cast<MqttPublisher*>(self);
    const std::lock_guard lock(publisher.m_mutex);
    auto& flights = publisher.m_flights;
    const auto flight = std::find_if(flights.begin(), flights.end(), [mid](const Flight& f) { return f.mid == mid; });
    if (flight == flights.end()) {
        // Retained state has no flight, nor has a record still being handed over.
        if (publisher.m_publishing)
            publisher.m_earlyAcks.insert(mid);
        return;
    }
    flight->acked = true;
    publisher.Settle();
    // A sender waiting for room, once half the window is free: not for
    // every acknowledgement of a drain, nor when nothing waits.
    if (publisher.m_senderIdle && flights.size() <= kWindow / 2) {
        const std::lock_guard queueLock(publisher.m_queueMutex);
        if (publisher.m_queue.After(publisher.m_lastSent))
            publisher.m_wake.notify_all();
    }
}
