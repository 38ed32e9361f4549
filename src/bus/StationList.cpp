#include "bus/StationList.h"

#include "device/ValueEncoding.h"

#include <algorithm>

namespace {

constexpr int kLowestStation = 1;
constexpr int kHighestStation = 247;

} // namespace

std::optional<std::vector<std::uint8_t>> ParseStationList(const QString& text)
{
    const auto numbers = ParseNumberRanges(text, kLowestStation, kHighestStation);
    if (!numbers)
        return std::nullopt;
    // A station named twice (ranges that overlap) is asked once, where it
    // first comes.
    std::vector<std::uint8_t> stations;
    for (const std::int32_t number : *numbers) {
        const auto station = static_cast<std::uint8_t>(number);
        if (std::find(stations.begin(), stations.end(), station) == stations.end())
            stations.push_back(station);
    }
    return stations;
}
