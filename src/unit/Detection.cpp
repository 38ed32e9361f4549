#include "unit/Detection.h"

#include "device/Requests.h"
#include "protocol/ReplyFields.h"
#include "serial/AdapterLatency.h"

#include <set>
#include <utility>

namespace {

constexpr std::uint16_t kDefaultBaudCode = 5; // 9600
// A one-register read: station, function, byte count, a word, the CRC.
constexpr std::size_t kProbeReplyLength = 7;

std::optional<std::uint16_t> FirstWord(const Exchange& exchange)
{
    return exchange.Answered() ? ReplyWord(exchange.reply, RegisterPos(0)) : std::nullopt;
}

} // namespace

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
        if (port)
            ports.push_back(*port);
    };
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString item = piece.trimmed();
        if (item.isEmpty())
            return std::nullopt;
        if (item.contains(QLatin1Char('/'))) {
            ports.push_back({item, item});
            continue;
        }
        const QStringList bounds = item.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = bounds.front().toInt(&firstOk);
        const int last = bounds.size() == 2 ? bounds.back().toInt(&lastOk) : first;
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

bool PortProbe::Run(std::span<const LineSettings> modes, std::chrono::milliseconds turnaround,
                    const std::function<void(const FoundUnit&)>& found)
{
    if (modes.empty() || !m_line.Open(m_port.devicePath, modes.front()))
        return false;
    RtuMaster master(m_line, m_clock, m_options, modes.front());
    FiguresFeed feed(m_figures, [&master] { return LinePace {master.Settings().BitsPerCharacter(), master.Settings().baud}; });
    master.Observe(&feed);
    const auto floor = FitFloor(m_port.devicePath);
    const auto fit = [&] { return ::FitTurnaround(m_figures, turnaround, floor); };
    const ByteFrame probe = ReadRequest(0, BlockInfo(Block::Station).address, 1);
    std::set<std::pair<std::uint16_t, std::optional<std::uint16_t>>> reported;
    for (const LineSettings& mode : modes) {
        if (!m_line.Configure(mode))
            continue; // a rate or mode this device cannot be set to
        master.LineChanged(mode);
        const auto wait = mode.WireTime(kProbeReplyLength) + (m_fitted ? fit().wait : std::chrono::microseconds(turnaround));
        const auto station = FirstWord(master.Transact(probe, wait, 0));
        if (!station)
            continue;
        const ByteFrame idRead = ReadRequest(static_cast<std::uint8_t>(*station & 0xFF), BlockInfo(Block::HardwareId).address, 1);
        const auto id = *station >= 1 && *station <= 247 ? FirstWord(master.Transact(idRead)) : std::nullopt;
        if (reported.emplace(*station, id).second)
            found({m_port, mode, *station, id, m_fitted ? std::optional(fit()) : std::nullopt});
    }
    m_line.Close();
    return true;
}
