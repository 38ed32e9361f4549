#pragma once

#include "device/Registers.h"
#include "device/ValueEncoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The readings a trend plots: the eight temperature registers of each read,
// raw, with the time it was taken, oldest first. A missed read is stored as
// every channel in error, so that a gap is one thing to the plot: it is
// never drawn as a value, and never counted in a channel's statistics.
//
// A full day at one read a second fits (86,400 reads of 8 words and a time:
// 24 bytes a read, about 2 MB); past the capacity the oldest reads go.
class TrendSeries {
public:
    static constexpr std::size_t kDayAtOneSecond = 86'400;
    // The raw value of a channel in error, and of every channel of a missed read.
    static constexpr auto kGapRaw = static_cast<std::int16_t>(kChannelErrorValue);

    using Words = std::array<std::uint16_t, kChannelCount>;

    struct ChannelStats {
        std::optional<double> last; // the newest read's value, none when it was a gap
        std::optional<double> minimum;
        std::optional<double> maximum;
        std::optional<double> mean;
        std::size_t count = 0; // the values behind them, gaps left out
    };

    // At most a minimum and a maximum per pixel column of the plot; a column
    // with no value is not listed, and one that a gap splits is listed once
    // for each side. breakBefore: a gap lies between this entry's values and
    // the values listed before it, so the line stops there.
    struct Column {
        int column = 0;
        double minimum = 0;
        double maximum = 0;
        bool breakBefore = false;

        friend bool operator==(const Column&, const Column&) = default;
    };

    // unitsPerDegree: 10 for the 0.1 °C block, 100 for the 0.01 °C block.
    explicit TrendSeries(double unitsPerDegree, std::size_t capacity = kDayAtOneSecond);

    // timeMs must not go back; nullopt words are a missed read.
    void Add(std::int64_t timeMs, std::optional<Words> words);
    void Clear();

    std::size_t Size() const { return m_count; }
    std::size_t Capacity() const { return m_times.size(); }
    double UnitsPerDegree() const { return m_unitsPerDegree; }
    // Read i (0 the oldest kept): its time, and a channel's value in °C or
    // nullopt for a gap.
    std::int64_t TimeAt(std::size_t i) const;
    std::optional<double> ValueAt(std::size_t i, int channel) const;
    // The read taken nearest to timeMs (the earlier of two as near), none
    // when there is none.
    std::optional<std::size_t> Nearest(std::int64_t timeMs) const;

    // Since the last Clear, every read counted, also those that have been
    // dropped for room.
    const ChannelStats& Stats(int channel) const { return m_stats.at(static_cast<std::size_t>(channel)); }

    // The reads with fromMs <= time < toMs, spread over `columns` equal
    // columns (column c covers [fromMs + c*w, fromMs + (c+1)*w) with
    // w = (toMs - fromMs) / columns), each listed with its values' range.
    std::vector<Column> Decimate(int channel, std::int64_t fromMs, std::int64_t toMs, int columns) const;

private:
    std::size_t Slot(std::size_t i) const { return (m_first + i) % m_times.size(); }
    // The first read at or after timeMs.
    std::size_t FirstAtOrAfter(std::int64_t timeMs) const;

    double m_unitsPerDegree;
    std::vector<std::int64_t> m_times;
    std::vector<Words> m_words;
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    std::array<ChannelStats, kChannelCount> m_stats{};
    std::array<double, kChannelCount> m_sums{};
};
