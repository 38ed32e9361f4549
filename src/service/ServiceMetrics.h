#pragma once

#include "service/UnitReading.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

// What the service knows, as Prometheus reads it: the units' temperatures
// and whether they answer, every exchange by its result with a histogram of
// how long exchanges took, and the MQTT queue. The line threads record;
// the HTTP server renders. Names and units as Prometheus's naming guide
// has them.
class ServiceMetrics {
public:
    // An exchange's result as the request counter labels it.
    enum class Result : std::uint8_t { Answer, NoAnswer, Garbled, Exception, Late, LineFailed };
    static constexpr std::array<double, 10> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 2.5, 5.0};

    // A unit the service polls: listed, down, before its first poll.
    void AddUnit(const QString& line, std::uint8_t station);
    void Record(const UnitReading& reading);
    void Exchange(const QString& line, Result result, std::chrono::microseconds took);
    void Queue(std::size_t length, std::uint64_t dropped, bool brokerConnected);
    void HardwareIdChanged(const QString& line, std::uint8_t station);

    // The text exposition format, version 0.0.4.
    QByteArray Render() const;

private:
    struct Unit {
        std::array<std::optional<double>, 8> temperatures {};
        std::optional<double> module;
        std::optional<std::uint16_t> hardwareId;
        bool up = false;
        std::uint64_t idChanges = 0;
    };
    struct Histogram {
        std::array<std::uint64_t, kBuckets.size()> counts {}; // not cumulative
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex m_mutex;
    std::map<std::pair<QString, std::uint8_t>, Unit> m_units;
    std::map<std::pair<QString, Result>, std::uint64_t> m_requests;
    std::map<QString, Histogram> m_durations;
    std::size_t m_queueLength = 0;
    std::uint64_t m_dropped = 0;
    std::optional<bool> m_connected;
};
