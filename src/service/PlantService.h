#pragma once

#include "service/DiskQueue.h"
#include "service/LinePoller.h"
#include "service/MqttPublisher.h"
#include "service/SequenceBook.h"
#include "service/ServiceConfig.h"
#include "service/ServiceMetrics.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QHttpServer;

// tk47m serve's parts put together on the main thread: a poller a line, the
// publisher with its queue on disk, the metrics and their HTTP endpoint.
class PlantService {
public:
    using Log = std::function<void(const QString&)>;

    PlantService(ServiceConfig config, Log log);
    ~PlantService();
    PlantService(const PlantService&) = delete;
    PlantService& operator=(const PlantService&) = delete;

    std::optional<Failure> Start();
    // Every line stopped after its exchange under way, the queue synced.
    void Stop();
    // The lines and the publisher begin anew on the new file; the queue on
    // disk and the reading numbers carry on. A failure leaves the service
    // stopped.
    std::optional<Failure> Reload(ServiceConfig config);

private:
    std::optional<Failure> OpenState();
    std::optional<Failure> Listen();
    void StartParts();
    void StopParts();
    void OnReading(UnitReading reading);
    void OnAvailability(const QString& line, std::uint8_t station, bool up);
    const LineConfig* LineNamed(const QString& name) const;

    ServiceConfig m_config;
    Log m_log;
    std::unique_ptr<ServiceMetrics> m_metrics;
    std::unique_ptr<DiskQueue> m_queue;
    std::unique_ptr<SequenceBook> m_sequences;
    std::unique_ptr<MqttPublisher> m_publisher;
    std::unique_ptr<QHttpServer> m_http;
    std::optional<PrometheusConfig> m_listening;
    std::vector<std::unique_ptr<LinePoller>> m_pollers;
    std::mutex m_mutex; // the sequence numbers and the hardware IDs the lines report
    std::map<std::pair<QString, std::uint8_t>, std::uint16_t> m_announcedIds;
    QString m_stateFolder; // the queue's, while open
};
