#pragma once

#include "line/LineFigures.h"
#include "service/UnitReading.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// What the service knows, as Prometheus reads it: the units' temperatures
// and whether they answer, each unit's requests and response times as its
// line's figures count them, and the MQTT queue. The line threads record;
// the HTTP server renders. Names and units as Prometheus's naming guide
// has them.
class ServiceMetrics {
public:
    // A unit the service polls: listed, down, its counters at 0, before its
    // first poll.
    void AddUnit(const QString& line, std::uint8_t station);
    void Record(const UnitReading& reading);
    // The line's figures as they stand, copied for the units it polls.
    void Figures(const QString& line, const LineFigures& figures);
    // The port could not be written or went away under an exchange.
    void LineFailed(const QString& line);
    void Queue(std::size_t length, std::uint64_t dropped, bool brokerConnected);
    void HardwareIdChanged(const QString& line, std::uint8_t station);

    // The text exposition format, version 0.0.4.
    QByteArray Render() const;

private:
    void RenderExchanges(QByteArray& out) const;

    struct Unit {
        std::array<std::optional<double>, 8> temperatures {};
        std::optional<double> module;
        std::optional<std::uint16_t> hardwareId;
        bool up = false;
        std::uint64_t idChanges = 0;
        Counters counts;
        TimeSamples::Tally times;
    };
    // The unit's entry, made and listed with its line when new.
    Unit& UnitOf(const QString& line, std::uint8_t station);

    struct LineCounts {
        std::uint64_t unrequested = 0;
        std::uint64_t failures = 0;
        // The line's polled units in station order (map nodes stay put),
        // so that its figures are copied without a lookup by name a unit.
        std::vector<std::pair<std::uint8_t, Unit*>> units;
    };

    mutable std::mutex m_mutex;
    std::map<std::pair<QString, std::uint8_t>, Unit> m_units;
    std::map<QString, LineCounts> m_lines;
    // Set by the publisher under its own lock on every reading queued and
    // sent: kept apart from m_mutex, which every line takes.
    std::atomic<std::size_t> m_queueLength = 0;
    std::atomic<std::uint64_t> m_dropped = 0;
    enum class Link : std::uint8_t { Unknown, Down, Up };
    std::atomic<Link> m_connected = Link::Unknown;
};
