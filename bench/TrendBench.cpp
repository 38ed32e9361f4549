// What the trend window's redraw does with a whole day in view: the eight
// channels of 86,400 reads at 1 s decimated to a column a pixel, in driven
// time (the reads are made up with their times, no clock runs). Figures
// only; nothing here decides a pass or a fail.
#include "trend/TrendSeries.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr std::int64_t kSecond = 1000;

// A slow drift with a missed read every 1000th second and CH8 in error for
// an hour, so that gaps break the lines as they do on a real line.
TrendSeries ADay()
{
    TrendSeries series(10);
    for (std::int64_t s = 0; s < static_cast<std::int64_t>(TrendSeries::kDayAtOneSecond); ++s) {
        if (s % 1000 == 999) {
            series.Add(s * kSecond, std::nullopt);
            continue;
        }
        TrendSeries::Words words{};
        for (std::size_t ch = 0; ch < words.size(); ++ch)
            words[ch] = static_cast<std::uint16_t>(250 + static_cast<int>(ch) + (s / 60) % 50);
        if (s >= 3600 && s < 7200)
            words[7] = 0xF800;
        series.Add(s * kSecond, words);
    }
    return series;
}

void BM_DecimateADay(benchmark::State& state)
{
    const TrendSeries series = ADay();
    const int columns = static_cast<int>(state.range(0));
    const std::int64_t end = static_cast<std::int64_t>(series.Size()) * kSecond;
    std::size_t drawn = 0;
    for ([[maybe_unused]] auto _ : state) {
        drawn = 0;
        for (int ch = 0; ch < kChannelCount; ++ch)
            drawn += series.Decimate(ch, 0, end, columns).size();
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["entries"] = static_cast<double>(drawn);
    state.counters["series_bytes"] = static_cast<double>(series.Capacity() * (sizeof(TrendSeries::Words) + sizeof(std::int64_t)));
}
BENCHMARK(BM_DecimateADay)->Arg(800)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_AddARead(benchmark::State& state)
{
    TrendSeries series = ADay();
    std::int64_t t = static_cast<std::int64_t>(series.Size()) * kSecond;
    TrendSeries::Words words{};
    words.fill(253);
    for ([[maybe_unused]] auto _ : state)
        series.Add(t += kSecond, words);
}
BENCHMARK(BM_AddARead);

} // namespace
