#include "bus/StationList.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr int kLowestStation = 1;
constexpr int kHighestStation = 247;

std::optional<int> StationNumber(const QString& text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < kLowestStation || number > kHighestStation)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<std::vector<std::uint8_t>> ParseStationList(const QString& text)
{
    std::vector<std::uint8_t> stations;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList bounds = item.split(QLatin1Char('-'));
        if (bounds.size() > 2)
            return std::nullopt;
        const auto first = StationNumber(bounds.front());
        const auto last = StationNumber(bounds.back());
        if (!first || !last || *last < *first)
            return std::nullopt;
        for (int station = *first; station <= *last; ++station) {
            const auto number = static_cast<std::uint8_t>(station);
            if (std::find(stations.begin(), stations.end(), number) == stations.end())
                stations.push_back(number);
        }
    }
    return stations;
}
