#pragma once

#include "line/Failure.h"
#include "line/Line.h"
#include "line/RtuMaster.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// One bus as the service polls it: its port, the PC side's mode, the units
// on it and how often each is read.
struct LineConfig {
    QString name;               // in topics and labels: letters, digits, '-' and '_'
    QString port;               // COMn, a device path, tcp:// or rtu+tcp://
    LineSettings line;
    std::vector<std::uint8_t> stations;
    std::chrono::milliseconds interval {1000};
    MasterOptions master;
    // Silence kept between the end of one exchange and the next request,
    // for gateways and converters that need a pause to switch.
    std::chrono::milliseconds gap {0};
    // Added to the reply time-out: a gateway's own delay before it passes
    // the unit's answer on.
    std::chrono::milliseconds turnaround {0};
    int sourceLine = 0; // where the [[line]] table starts, for messages
};

struct MqttConfig {
    QString url;        // as written
    QString host;
    std::uint16_t port = 1883;
    bool tls = false;
    QString topic = QStringLiteral("tk47m");
    QString clientId;   // default: tk47m-SITE or tk47m
    QString user;
    std::optional<QString> password; // read from password_file
    QString caFile;     // mqtts:// only; empty: the system's authorities
    int keepAlive = 30; // seconds
    bool homeAssistant = false;
    QString discoveryPrefix = QStringLiteral("homeassistant");
};

struct PrometheusConfig {
    QString host = QStringLiteral("127.0.0.1");
    std::uint16_t port = 0;
};

struct ServiceConfig {
    QString file;       // where it was read from
    QString site;       // in every topic when set: several services on one broker
    QString stateFolder = QStringLiteral("/var/lib/tk47m");
    // Readings kept on disk while the broker is away; the oldest go past it.
    int queueLimit = 100000;
    // How long a unit's last temperatures stand in for it ("stale") before
    // it counts as offline, in its own intervals.
    int staleIntervals = 3;
    // A silent unit is asked at most this seldom.
    std::chrono::milliseconds longestBackOff {60000};
    std::optional<MqttConfig> mqtt;
    std::optional<PrometheusConfig> prometheus;
    std::vector<LineConfig> lines;

    // The topic of a unit's readings: PREFIX/[SITE/]LINE/STATION.
    QString UnitTopic(const LineConfig& line, std::uint8_t station) const;
    // PREFIX/[SITE/], the head every topic of this service starts with.
    QString TopicHead() const;
};

// Reads and checks the whole file; nothing is opened. A failure is one line
// naming the file, the line in it and the key: "serve.toml:7: line[1].baud:
// expected a rate from 1 to 4000000" (ExitCode::Usage).
Result<ServiceConfig> LoadServiceConfig(const QString& path);
// The same from text already read, path naming it in messages.
Result<ServiceConfig> ParseServiceConfig(const QString& text, const QString& path);

// What --check prints: what would be polled and where it would go.
QStringList DescribeConfig(const ServiceConfig& config);
