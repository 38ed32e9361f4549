#include "trend/TrendSeries.h"

#include "device/ValueEncoding.h"

#include <algorithm>

TrendSeries::TrendSeries(double unitsPerDegree, std::size_t capacity)
    : m_unitsPerDegree(unitsPerDegree)
    , m_times(std::max<std::size_t>(capacity, 1))
    , m_words(std::max<std::size_t>(capacity, 1))
{
}

void TrendSeries::Add(std::int64_t timeMs, std::optional<Words> words)
{
    Words stored;
    stored.fill(static_cast<std::uint16_t>(kGapRaw));
    if (words)
        stored = *words;
    std::size_t slot = 0;
    if (m_count < m_times.size()) {
        slot = Slot(m_count);
        ++m_count;
    } else {
        slot = m_first;
        m_first = (m_first + 1) % m_times.size();
    }
    m_times[slot] = timeMs;
    m_words[slot] = stored;

    for (std::size_t ch = 0; ch < stored.size(); ++ch) {
        ChannelStats& stats = m_stats[ch];
        stats.last = DecodeTemperature(stored[ch], m_unitsPerDegree);
        if (!stats.last)
            continue;
        const double value = *stats.last;
        ++stats.count;
        m_sums[ch] += value;
        stats.minimum = std::min(stats.minimum.value_or(value), value);
        stats.maximum = std::max(stats.maximum.value_or(value), value);
        stats.mean = m_sums[ch] / static_cast<double>(stats.count);
    }
}

void TrendSeries::Clear()
{
    m_first = 0;
    m_count = 0;
    m_stats = {};
    m_sums = {};
}

std::int64_t TrendSeries::TimeAt(std::size_t i) const
{
    return m_times.at(Slot(i));
}

std::optional<double> TrendSeries::ValueAt(std::size_t i, int channel) const
{
    return DecodeTemperature(m_words.at(Slot(i)).at(static_cast<std::size_t>(channel)), m_unitsPerDegree);
}

std::size_t TrendSeries::FirstAtOrAfter(std::int64_t timeMs) const
{
    std::size_t low = 0;
    std::size_t high = m_count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (TimeAt(middle) < timeMs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::vector<TrendSeries::Column> TrendSeries::Decimate(int channel, std::int64_t fromMs, std::int64_t toMs,
                                                       int columns) const
{
    std::vector<Column> out;
    if (columns <= 0 || toMs <= fromMs)
        return out;
    const std::int64_t span = toMs - fromMs;
    bool gapSinceValue = false;
    bool anyValue = false;
    for (std::size_t i = FirstAtOrAfter(fromMs); i < m_count && TimeAt(i) < toMs; ++i) {
        const std::optional<double> value = ValueAt(i, channel);
        if (!value) {
            gapSinceValue = anyValue;
            continue;
        }
        // Integer arithmetic: the column of a time is exact, whatever the span.
        const int column = static_cast<int>((TimeAt(i) - fromMs) * columns / span);
        if (!out.empty() && out.back().column == column && !gapSinceValue) {
            out.back().minimum = std::min(out.back().minimum, *value);
            out.back().maximum = std::max(out.back().maximum, *value);
        } else {
            out.push_back({column, *value, *value, gapSinceValue});
        }
        gapSinceValue = false;
        anyValue = true;
    }
    return out;
}
