/*
 * Holds a bounded history of multi-channel readings in a ring of raw words and times, and thins it
 * out for drawing. Add overwrites the oldest entry once the ring is full; the other methods count
 * entries from the oldest, at index 0. Lookups by time use binary search, so times must be added
 * in ascending order.
 */
#include "trend/TrendSeries.h"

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
    // A reading without words is stored as a gap in each channel, so that it still takes its place
    // in time.
    stored.fill(static_cast<std::uint16_t>(kGapRaw));
    if (words)
        stored = *words;
    std::size_t slot = 0;
    if (m_count < m_times.size()) {
        slot = Slot(m_count);
        ++m_count;
    } else {
        // Full: the oldest entry's slot takes the new one, and the next oldest becomes index 0.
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
        // Nothing is subtracted when an entry is overwritten, so the statistics cover all values
        // since the last Clear, not just those still in the ring.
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

std::optional<std::size_t> TrendSeries::Nearest(std::int64_t timeMs) const
{
    if (m_count == 0)
        return std::nullopt;
    const std::size_t after = FirstAtOrAfter(timeMs);
    if (after == m_count)
        return m_count - 1;
    // A tie goes to the earlier entry: with times 100 and 200, asking for 150 gives 100.
    if (after == 0 || TimeAt(after) - timeMs < timeMs - TimeAt(after - 1))
        return after;
    return after - 1;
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
    // Equals m_count when each entry is earlier, so callers must check before using it as an
    // index.
    return low;
}

std::vector<TrendSeries::Column> TrendSeries::Decimate(int channel, std::int64_t fromMs, std::int64_t toMs,
                                                       int columns) const
{
    std::vector<Column> out;
    if (columns <= 0 || toMs <= fromMs)
        return out;
    // A day of reads a redraw: the loop compares raw words and moves to the
    // next column only when a time reaches its end, and the values are
    // scaled once a column.
    const auto ch = static_cast<std::size_t>(channel);
    const std::int64_t span = toMs - fromMs;
    const std::size_t capacity = m_times.size();
    std::int16_t low = 0;
    std::int16_t high = 0;
    int column = -1;
    std::int64_t columnEnd = fromMs;
    bool breakBefore = false;
    bool gapSinceValue = false;
    const auto flush = [&] {
        if (column >= 0)
            out.push_back({column, *DecodeTemperature(static_cast<std::uint16_t>(low), m_unitsPerDegree),
                           *DecodeTemperature(static_cast<std::uint16_t>(high), m_unitsPerDegree), breakBefore});
    };
    for (std::size_t i = FirstAtOrAfter(fromMs); i < m_count; ++i) {
        // i is below the capacity, so one subtraction is enough to wrap.
        const std::size_t slot = m_first + i < capacity ? m_first + i : m_first + i - capacity;
        const std::int64_t time = m_times[slot];
        if (time >= toMs)
            break;
        const auto raw = static_cast<std::int16_t>(m_words[slot][ch]);
        if (raw == kGapRaw) {
            // A gap before the first value in range is no break, as there is nothing to break
            // from.
            gapSinceValue = column >= 0;
            continue;
        }
        // After a gap a new entry starts even within the same column, so one column number can
        // appear more than once in the result.
        if (time < columnEnd && !gapSinceValue && column >= 0) {
            low = std::min(low, raw);
            high = std::max(high, raw);
            continue;
        }
        flush();
        // Integer arithmetic: the column of a time is exact, whatever the span;
        // the column ends at the first time that falls into the next one.
        column = static_cast<int>((time - fromMs) * columns / span);
        // Rounded up: with a span of 10 in 3 columns, column 1 ends at offset 22 / 3 = 7. Offset 6
        // still gives 18 / 10 = 1, and 7 gives 21 / 10 = 2.
        columnEnd = fromMs + ((column + 1) * span + columns - 1) / columns;
        low = raw;
        high = raw;
        breakBefore = gapSinceValue;
        gapSinceValue = false;
    }
    // The last column has no later value to push it out.
    flush();
    return out;
}
