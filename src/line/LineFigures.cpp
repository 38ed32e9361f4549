#include "line/LineFigures.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

namespace {

std::optional<std::size_t> GarbleIndex(ReplyFault fault)
{
    const auto* found = std::find(kGarbleFaults.begin(), kGarbleFaults.end(), fault);
    if (found == kGarbleFaults.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - kGarbleFaults.begin());
}

// Nearest rank: the ceil(share × n)-th smallest, so that a 99th percentile of
// ten samples is the worst of them, never a value between two.
std::chrono::microseconds Rank(const std::vector<std::chrono::microseconds>& sorted, int percent)
{
    const std::size_t n = sorted.size();
    const std::size_t rank = std::max<std::size_t>((n * static_cast<std::size_t>(percent) + 99) / 100, 1);
    return sorted[rank - 1];
}

template <typename Samples>
ResponseTimes TimesOf(const Samples& samples)
{
    ResponseTimes times;
    times.samples = samples.size();
    if (samples.empty())
        return times;
    std::vector<std::chrono::microseconds> sorted(samples.begin(), samples.end());
    std::sort(sorted.begin(), sorted.end());
    times.median = Rank(sorted, 50);
    times.p95 = Rank(sorted, 95);
    times.p99 = Rank(sorted, 99);
    times.worst = sorted.back();
    return times;
}

void Count(Counters& counts, const ExchangeRecord& record)
{
    ++counts.requests;
    switch (record.outcome) {
    case Outcome::Answer:
    case Outcome::CopyOnly: ++counts.answers; break;
    case Outcome::Exception: ++counts.exceptions; break;
    case Outcome::NoAnswer: ++counts.noAnswers; break;
    }
    if (record.echo)
        ++counts.echoes;
}

void CountDropped(Counters& counts, ReplyFault fault)
{
    if (fault == ReplyFault::Late)
        ++counts.late;
    else if (fault == ReplyFault::Unrequested)
        ++counts.unrequested;
    else if (const auto index = GarbleIndex(fault))
        ++counts.garbled.at(*index);
}

// Buckets 2 % wide from 50 us on, one a microsecond below: bucket b's upper
// edge is 50 * 1.02^(b - 50) us. Up to 100 s: 783 buckets.
constexpr double kBucketGrowth = 1.02;
constexpr std::int64_t kFineBelow = 50;
constexpr std::size_t kBuckets = 783;

std::size_t BucketOf(std::chrono::microseconds time)
{
    const std::int64_t us = std::max<std::int64_t>(time.count(), 0);
    if (us < kFineBelow)
        return static_cast<std::size_t>(us);
    // Less a hair: a time on an edge stays in the bucket it closes.
    const double steps = std::ceil(std::log(static_cast<double>(us) / kFineBelow) / std::log(kBucketGrowth) - 1e-9);
    return std::min(static_cast<std::size_t>(kFineBelow) + static_cast<std::size_t>(steps), kBuckets - 1);
}

std::chrono::microseconds UpperEdge(std::size_t bucket)
{
    if (bucket < static_cast<std::size_t>(kFineBelow))
        return std::chrono::microseconds(static_cast<std::int64_t>(bucket));
    const double edge = kFineBelow * std::pow(kBucketGrowth, static_cast<double>(bucket) - kFineBelow);
    return std::chrono::microseconds(static_cast<std::int64_t>(std::ceil(edge)));
}

} // namespace

std::uint64_t Counters::Garbled() const
{
    return std::accumulate(garbled.begin(), garbled.end(), std::uint64_t {0});
}

std::uint64_t Counters::Garbled(ReplyFault fault) const
{
    const auto index = GarbleIndex(fault);
    return index ? garbled.at(*index) : 0;
}

void TimeSamples::Add(std::chrono::microseconds time)
{
    for (std::size_t b = 0; b < kBounds.size(); ++b)
        m_tally.atMost.at(b) += time <= kBounds.at(b) ? 1 : 0;
    ++m_tally.count;
    m_tally.sum += time;
    // The recent ones in a ring: the oldest is overwritten, nothing is
    // allocated after the first.
    if (m_recent.size() < m_window) {
        m_recent.reserve(m_window);
        m_recent.push_back(time);
    } else {
        m_recent[m_oldest] = time;
        m_oldest = (m_oldest + 1) % m_window;
    }
    if (m_bucketing) {
        Bucket(time);
        return;
    }
    // All the room the figures will ever take, taken at the first: a long
    // run's memory does not grow when it passes to the buckets.
    // (filled, not merely reserved: a reserved page is only counted once written).
    if (m_buckets.empty()) {
        m_all.assign(kExactSamples, std::chrono::microseconds {0});
        m_buckets.assign(kBuckets, 0);
    }
    if (m_exact < kExactSamples) {
        m_all[m_exact++] = time;
        return;
    }
    m_bucketing = true;
    for (const auto exact : m_all)
        Bucket(exact);
    m_all = {};
    Bucket(time);
}

void TimeSamples::Bucket(std::chrono::microseconds time)
{
    ++m_buckets[BucketOf(time)];
    ++m_bucketed;
    m_worst = std::max(m_worst, time);
}

ResponseTimes TimeSamples::Recent() const
{
    return TimesOf(m_recent);
}

ResponseTimes TimeSamples::SinceReset() const
{
    if (!m_bucketing)
        return TimesOf(std::span(m_all).first(m_exact));
    ResponseTimes times;
    times.samples = m_bucketed;
    times.worst = m_worst;
    // Nearest rank, as for exact samples, on the running count of the buckets.
    const auto rank = [this](int percent) {
        return std::max<std::size_t>((m_bucketed * static_cast<std::size_t>(percent) + 99) / 100, 1);
    };
    std::size_t seen = 0;
    const std::pair<int, std::chrono::microseconds*> wanted[] = {{50, &times.median}, {95, &times.p95}, {99, &times.p99}};
    std::size_t next = 0;
    for (std::size_t bucket = 0; bucket < m_buckets.size() && next < std::size(wanted); ++bucket) {
        seen += m_buckets[bucket];
        while (next < std::size(wanted) && seen >= rank(wanted[next].first)) {
            *wanted[next].second = std::min(UpperEdge(bucket), m_worst);
            ++next;
        }
    }
    return times;
}

LineFigures::LineFigures(std::size_t window)
    : m_window(std::max<std::size_t>(window, 1))
    , m_line {{}, TimeSamples(m_window)}
{
}

std::optional<std::chrono::microseconds> LineFigures::ResponseTime(const ExchangeRecord& record)
{
    // A lone copy of a write may be the adapter's echo: its time says nothing
    // of the unit.
    if (record.outcome != Outcome::Answer && record.outcome != Outcome::Exception)
        return std::nullopt;
    const auto time = record.answered - record.answerWire - record.sent;
    return std::max(time, std::chrono::microseconds {0});
}

StationFigures& LineFigures::Station(std::uint8_t station)
{
    return m_stations.try_emplace(station, StationFigures {{}, TimeSamples(m_window)}).first->second;
}

void LineFigures::Record(const ExchangeRecord& record)
{
    StationFigures& station = Station(record.station);
    Count(m_line.counts, record);
    Count(station.counts, record);
    if (const auto time = ResponseTime(record)) {
        m_line.times.Add(*time);
        station.times.Add(*time);
    }
}

void LineFigures::Dropped(std::optional<std::uint8_t> station, ReplyFault fault,
                          std::optional<std::chrono::microseconds> lateResponse)
{
    if (fault != ReplyFault::Late && fault != ReplyFault::Unrequested && !GarbleIndex(fault))
        return;
    CountDropped(m_line.counts, fault);
    const bool timed = fault == ReplyFault::Late && lateResponse;
    if (timed)
        m_line.times.Add(*lateResponse);
    if (!station || fault == ReplyFault::Unrequested)
        return;
    StationFigures& figures = Station(*station);
    CountDropped(figures.counts, fault);
    if (timed)
        figures.times.Add(*lateResponse);
}

void LineFigures::Reset()
{
    m_line = StationFigures {{}, TimeSamples(m_window)};
    m_stations.clear();
}
