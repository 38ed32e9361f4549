/*
 * Keeps the latest state of each unit and line behind one mutex and writes it out as Prometheus
 * text. The public methods other than Queue take the lock themselves, while UnitOf and
 * RenderExchanges rely on their caller holding it, since one thread cannot lock a std::mutex
 * twice. A unit is stored once, in m_units, and its line's entry in m_lines points to it, so that
 * Figures can update it without a lookup by name. The queue's figures are atomics outside the
 * lock, and Render reads them last.
 */
#include "service/ServiceMetrics.h"

#include "device/Registers.h"

#include <algorithm>
#include <span>

namespace {

QByteArray Number(double value)
{
    // Up to ten significant digits without trailing zeros: 21.5 gives "21.5". Very large or small
    // values take an exponent, which the text format accepts.
    return QByteArray::number(value, 'g', 10);
}

// Prometheus counts time in seconds: 2500 microseconds give "0.0025".
QByteArray Seconds(std::chrono::microseconds time)
{
    return Number(static_cast<double>(time.count()) / 1e6);
}

void Head(QByteArray& out, const char* name, const char* type, const char* help)
{
    // Starting from a QByteArray makes each + join text rather than move a pointer.
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

QByteArray UnitLabels(const QString& line, std::uint8_t station)
{
    // Comes without braces so that a caller can append labels of its own, such as the channel. The
    // station is promoted to int and so written in digits, not as a raw byte.
    return "line=\"" + line.toUtf8() + "\",station=\"" + QByteArray::number(station) + '"';
}

} // namespace

void ServiceMetrics::AddUnit(const QString& line, std::uint8_t station)
{
    const std::lock_guard lock(m_mutex);
    UnitOf(line, station);
}

// Call with m_mutex held. The reference returned and the pointer kept in the line's list stay
// valid because a map's nodes do not move on insertion and nothing here erases one.
ServiceMetrics::Unit& ServiceMetrics::UnitOf(const QString& line, std::uint8_t station)
{
    const auto [unit, added] = m_units.try_emplace({line, station});
    if (added) {
        auto& units = m_lines[line].units;
        // Keeps the list sorted for the walk in Figures: with 3 and 7 listed, station 5 finds 7
        // and goes in before it.
        const auto at = std::lower_bound(units.begin(), units.end(), station, [](const auto& u, std::uint8_t s) { return u.first < s; });
        units.insert(at, {station, &unit->second});
    }
    return unit->second;
}

void ServiceMetrics::Record(const UnitReading& reading)
{
    const std::lock_guard lock(m_mutex);
    Unit& unit = UnitOf(reading.line, reading.station);
    // A stale reading counts as not up, though its temperatures stay on show.
    unit.up = reading.state == UnitReading::State::Fresh;
    if (reading.state == UnitReading::State::Stale)
        return; // the values from before stand
    // Cleared before the offline check, so that an offline unit keeps no values and a channel the
    // new reading does not fill is left out of the output.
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
    // An ID once seen outlasts readings that bring none, offline ones included.
    if (reading.hardwareId)
        unit.hardwareId = reading.hardwareId;
}

void ServiceMetrics::Figures(const QString& line, const LineFigures& figures)
{
    const std::lock_guard lock(m_mutex);
    LineCounts& counts = m_lines[line];
    counts.unrequested = figures.Line().counts.unrequested;
    // Both in station order: one walk down the line's units, under a lock
    // every line takes after every poll. Only the units the service polls:
    // a frame from anywhere else is the line's.
    auto unit = counts.units.begin();
    // With units 3 and 7 polled and stations 1, 3, 5 and 7 heard, 1 is skipped, 3 is copied, 5
    // moves the walk on to 7 and is skipped, and 7 is copied.
    for (const auto& [station, heard] : figures.Stations()) {
        while (unit != counts.units.end() && unit->first < station)
            ++unit;
        if (unit == counts.units.end())
            return;
        if (unit->first != station)
            continue;
        // Assigned, not added: the figures passed in have to be running totals, and passing the
        // same ones twice changes nothing.
        unit->second->counts = heard.counts;
        unit->second->times = heard.times.Counted();
    }
}

void ServiceMetrics::LineFailed(const QString& line)
{
    const std::lock_guard lock(m_mutex);
    ++m_lines[line].failures;
}

void ServiceMetrics::Queue(std::size_t length, std::uint64_t dropped, bool brokerConnected)
{
    // Three separate stores with no order between them, so a render at the same moment may see
    // some old values and some new. The last one also ends Link::Unknown, which is what makes
    // Render show the queue at all.
    m_queueLength.store(length, std::memory_order_relaxed);
    m_dropped.store(dropped, std::memory_order_relaxed);
    m_connected.store(brokerConnected ? Link::Up : Link::Down, std::memory_order_relaxed);
}

void ServiceMetrics::HardwareIdChanged(const QString& line, std::uint8_t station)
{
    const std::lock_guard lock(m_mutex);
    // Only counts the change; the ID on show is set by Record.
    ++UnitOf(line, station).idChanges;
}

// Call with m_mutex held. The units are walked anew for each metric because the text format wants
// a metric's samples together under its header.
void ServiceMetrics::RenderExchanges(QByteArray& out) const
{
    Head(out, "tk47m_requests_total", "counter", "Requests sent to the unit, retries included, by how each settled.");
    for (const auto& [key, unit] : m_units) {
        const std::pair<const char*, std::uint64_t> results[] = {
            {"answer", unit.counts.answers}, {"exception", unit.counts.exceptions}, {"no_answer", unit.counts.noAnswers}};
        for (const auto& [result, count] : results)
            out += "tk47m_requests_total{" + UnitLabels(key.first, key.second) + ",result=\"" + result + "\"} " + QByteArray::number(count) + '\n';
    }
    Head(out, "tk47m_dropped_replies_total", "counter", "Frames for the unit not taken as an answer: garbled, or late for an earlier request.");
    for (const auto& [key, unit] : m_units) {
        out += "tk47m_dropped_replies_total{" + UnitLabels(key.first, key.second) + ",reason=\"garbled\"} " + QByteArray::number(unit.counts.Garbled()) + '\n';
        out += "tk47m_dropped_replies_total{" + UnitLabels(key.first, key.second) + ",reason=\"late\"} " + QByteArray::number(unit.counts.late) + '\n';
    }
    Head(out, "tk47m_echoes_total", "counter", "Requests to the unit that the adapter echoed back.");
    for (const auto& [key, unit] : m_units)
        out += "tk47m_echoes_total{" + UnitLabels(key.first, key.second) + "} " + QByteArray::number(unit.counts.echoes) + '\n';
    Head(out, "tk47m_unrequested_frames_total", "counter", "Valid frames on the line while nothing was asked.");
    for (const auto& [line, counts] : m_lines)
        out += "tk47m_unrequested_frames_total{line=\"" + line.toUtf8() + "\"} " + QByteArray::number(counts.unrequested) + '\n';
    Head(out, "tk47m_line_failures_total", "counter", "Exchanges cut short: the port could not be written or went away.");
    for (const auto& [line, counts] : m_lines)
        out += "tk47m_line_failures_total{line=\"" + line.toUtf8() + "\"} " + QByteArray::number(counts.failures) + '\n';
    Head(out, "tk47m_response_time_seconds", "histogram",
         "From the request's last bit to the answer's first byte, the answer's own wire time left out.");
    for (const auto& [key, unit] : m_units) {
        const QByteArray labels = UnitLabels(key.first, key.second);
        // The buckets are written as they stand, with no running sum here, so atMost must already
        // be cumulative: an answer within one bound counts under each larger bound too.
        for (std::size_t b = 0; b < TimeSamples::kBounds.size(); ++b) {
            out += "tk47m_response_time_seconds_bucket{" + labels + ",le=\"" + Seconds(TimeSamples::kBounds.at(b)) + "\"} "
                   + QByteArray::number(unit.times.atMost.at(b)) + '\n';
        }
        // A histogram's +Inf bucket has to equal its _count, so both are written from the same
        // number.
        out += "tk47m_response_time_seconds_bucket{" + labels + ",le=\"+Inf\"} " + QByteArray::number(unit.times.count) + '\n';
        out += "tk47m_response_time_seconds_sum{" + labels + "} " + Seconds(unit.times.sum) + '\n';
        out += "tk47m_response_time_seconds_count{" + labels + "} " + QByteArray::number(unit.times.count) + '\n';
    }
}

QByteArray ServiceMetrics::Render() const
{
    // Held until the whole text is built, so that the unit and line samples of one scrape belong
    // to the same moment; threads that record wait meanwhile.
    const std::lock_guard lock(m_mutex);
    QByteArray out;
    Head(out, "tk47m_temperature_celsius", "gauge", "Channel temperature as last read; absent for a sensor in error or a unit offline.");
    for (const auto& [key, unit] : m_units) {
        for (std::size_t ch = 0; ch < unit.temperatures.size(); ++ch) {
            if (unit.temperatures.at(ch)) {
                // Channel labels count from 1: index 0 is written as channel="1".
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
    RenderExchanges(out);
    // Read once, so that the check and the connected sample below agree. Until Queue is first
    // called the three metrics are left out rather than shown as 0.
    if (const Link link = m_connected.load(std::memory_order_relaxed); link != Link::Unknown) {
        Head(out, "tk47m_mqtt_queue_length", "gauge", "Readings waiting on disk for the broker.");
        out += "tk47m_mqtt_queue_length " + QByteArray::number(static_cast<qulonglong>(m_queueLength.load(std::memory_order_relaxed))) + '\n';
        Head(out, "tk47m_mqtt_queue_dropped_total", "counter", "Readings pushed out of a full queue, the oldest first.");
        out += "tk47m_mqtt_queue_dropped_total " + QByteArray::number(static_cast<qulonglong>(m_dropped.load(std::memory_order_relaxed))) + '\n';
        Head(out, "tk47m_mqtt_connected", "gauge", "1 while the broker is connected.");
        out += QByteArray("tk47m_mqtt_connected ") + (link == Link::Up ? "1" : "0") + '\n';
    }
    return out;
}
