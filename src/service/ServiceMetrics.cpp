#include "service/ServiceMetrics.h"

#include "device/Registers.h"

#include <span>

namespace {

constexpr std::array<const char*, 6> kResultNames = {"answer", "no_answer", "garbled", "exception", "late", "line_failed"};

QByteArray Number(double value)
{
    return QByteArray::number(value, 'g', 10);
}

void Head(QByteArray& out, const char* name, const char* type, const char* help)
{
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

QByteArray UnitLabels(const QString& line, std::uint8_t station)
{
    return "line=\"" + line.toUtf8() + "\",station=\"" + QByteArray::number(station) + '"';
}

} // namespace

void ServiceMetrics::AddUnit(const QString& line, std::uint8_t station)
{
    const std::lock_guard lock(m_mutex);
    m_units.try_emplace({line, station});
    for (std::size_t r = 0; r < kResultNames.size(); ++r)
        m_requests.try_emplace({line, static_cast<Result>(r)}, 0);
    m_durations.try_emplace(line);
}

void ServiceMetrics::Record(const UnitReading& reading)
{
    const std::lock_guard lock(m_mutex);
    Unit& unit = m_units[{reading.line, reading.station}];
    unit.up = reading.state == UnitReading::State::Fresh;
    if (reading.state == UnitReading::State::Stale)
        return; // the values from before stand
    unit.temperatures.fill(std::nullopt);
    unit.module.reset();
    if (reading.state == UnitReading::State::Offline)
        return;
    const RegisterBlock& info = BlockInfo(Block::Temperatures);
    const auto values = DecodeBlock(info, reading.temperatureWords);
    for (std::size_t ch = 0; ch < values.size() && ch < unit.temperatures.size(); ++ch)
        unit.temperatures.at(ch) = values[ch];
    if (reading.moduleWord) {
        const std::uint16_t word = *reading.moduleWord;
        unit.module = DecodeValue(BlockInfo(Block::ModuleTemperature), std::span(&word, 1));
    }
    if (reading.hardwareId)
        unit.hardwareId = reading.hardwareId;
}

void ServiceMetrics::Exchange(const QString& line, Result result, std::chrono::microseconds took)
{
    const std::lock_guard lock(m_mutex);
    ++m_requests[{line, result}];
    Histogram& histogram = m_durations[line];
    const double seconds = static_cast<double>(took.count()) / 1e6;
    for (std::size_t b = 0; b < kBuckets.size(); ++b) {
        if (seconds <= kBuckets.at(b)) {
            ++histogram.counts.at(b);
            break;
        }
    }
    ++histogram.count;
    histogram.sum += seconds;
}

void ServiceMetrics::Queue(std::size_t length, std::uint64_t dropped, bool brokerConnected)
{
    const std::lock_guard lock(m_mutex);
    m_queueLength = length;
    m_dropped = dropped;
    m_connected = brokerConnected;
}

void ServiceMetrics::HardwareIdChanged(const QString& line, std::uint8_t station)
{
    const std::lock_guard lock(m_mutex);
    ++m_units[{line, station}].idChanges;
}

QByteArray ServiceMetrics::Render() const
{
    const std::lock_guard lock(m_mutex);
    QByteArray out;
    Head(out, "tk47m_temperature_celsius", "gauge", "Channel temperature as last read; absent for a sensor in error or a unit offline.");
    for (const auto& [key, unit] : m_units) {
        for (std::size_t ch = 0; ch < unit.temperatures.size(); ++ch) {
            if (unit.temperatures.at(ch)) {
                out += "tk47m_temperature_celsius{" + UnitLabels(key.first, key.second) + ",channel=\"" + QByteArray::number(ch + 1)
                       + "\"} " + Number(*unit.temperatures.at(ch)) + '\n';
            }
        }
    }
    Head(out, "tk47m_module_temperature_celsius", "gauge", "The transmitter's own temperature as last read.");
    for (const auto& [key, unit] : m_units) {
        if (unit.module)
            out += "tk47m_module_temperature_celsius{" + UnitLabels(key.first, key.second) + "} " + Number(*unit.module) + '\n';
    }
    Head(out, "tk47m_unit_up", "gauge", "1 when the unit answered its last poll, else 0.");
    for (const auto& [key, unit] : m_units)
        out += "tk47m_unit_up{" + UnitLabels(key.first, key.second) + "} " + (unit.up ? "1" : "0") + '\n';
    Head(out, "tk47m_unit_info", "gauge", "The unit's hardware ID as a label, always 1.");
    for (const auto& [key, unit] : m_units) {
        if (unit.hardwareId)
            out += "tk47m_unit_info{" + UnitLabels(key.first, key.second) + ",hardware_id=\"" + QByteArray::number(*unit.hardwareId) + "\"} 1\n";
    }
    Head(out, "tk47m_hardware_id_changes_total", "counter", "Times the unit answered with another hardware ID than before.");
    for (const auto& [key, unit] : m_units)
        out += "tk47m_hardware_id_changes_total{" + UnitLabels(key.first, key.second) + "} " + QByteArray::number(unit.idChanges) + '\n';
    Head(out, "tk47m_requests_total", "counter", "Modbus exchanges by their result.");
    for (const auto& [key, count] : m_requests) {
        out += "tk47m_requests_total{line=\"" + key.first.toUtf8() + "\",result=\"" + kResultNames.at(static_cast<std::size_t>(key.second))
               + "\"} " + QByteArray::number(count) + '\n';
    }
    Head(out, "tk47m_exchange_duration_seconds", "histogram", "From a request's first byte to its exchange being settled, retries included.");
    for (const auto& [line, histogram] : m_durations) {
        std::uint64_t cumulative = 0;
        const QByteArray label = "line=\"" + line.toUtf8() + '"';
        for (std::size_t b = 0; b < kBuckets.size(); ++b) {
            cumulative += histogram.counts.at(b);
            out += "tk47m_exchange_duration_seconds_bucket{" + label + ",le=\"" + Number(kBuckets.at(b)) + "\"} "
                   + QByteArray::number(cumulative) + '\n';
        }
        out += "tk47m_exchange_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " + QByteArray::number(histogram.count) + '\n';
        out += "tk47m_exchange_duration_seconds_sum{" + label + "} " + Number(histogram.sum) + '\n';
        out += "tk47m_exchange_duration_seconds_count{" + label + "} " + QByteArray::number(histogram.count) + '\n';
    }
    if (m_connected) {
        Head(out, "tk47m_mqtt_queue_length", "gauge", "Readings waiting on disk for the broker.");
        out += "tk47m_mqtt_queue_length " + QByteArray::number(static_cast<qulonglong>(m_queueLength)) + '\n';
        Head(out, "tk47m_mqtt_queue_dropped_total", "counter", "Readings pushed out of a full queue, the oldest first.");
        out += "tk47m_mqtt_queue_dropped_total " + QByteArray::number(static_cast<qulonglong>(m_dropped)) + '\n';
        Head(out, "tk47m_mqtt_connected", "gauge", "1 while the broker is connected.");
        out += QByteArray("tk47m_mqtt_connected ") + (*m_connected ? "1" : "0") + '\n';
    }
    return out;
}
