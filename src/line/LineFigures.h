#pragma once

#include "protocol/ReplyAssembler.h"
#include "protocol/ReplyCheck.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// How a line and each station on it are doing: what was asked, what came
// back, and how long the units took. Pure: it keeps no clock and does no
// I/O; it is told of each exchange with its times and of every frame a
// master dropped, so the same records always give the same figures.

enum class Outcome : std::uint8_t {
    Answer,    // a reply with values
    Exception, // an exception reply: heard and refused
    CopyOnly,  // a write's lone copy, answer or echo: counted answered, never timed
    NoAnswer,  // settled without an answer (garbled frames may have come)
};

struct ExchangeRecord {
    std::uint8_t station = 0; // the request's
    Outcome outcome = Outcome::NoAnswer;
    bool echo = false; // the adapter's copy of the request came back
    // The request's last bit on the wire, and the moment the answer was
    // complete: the answer began its own wire time before that.
    ArrivalTime sent {0};
    ArrivalTime answered {0};
    std::chrono::microseconds answerWire {0};
};

// Median, 95th and 99th percentile (nearest rank: the smallest time that
// at least that share of the samples does not exceed) and the worst.
struct ResponseTimes {
    std::size_t samples = 0;
    std::chrono::microseconds median {0};
    std::chrono::microseconds p95 {0};
    std::chrono::microseconds p99 {0};
    std::chrono::microseconds worst {0};

    bool operator==(const ResponseTimes&) const = default;
    // As every table of them shows them: median, 95th, 99th, worst.
    std::array<std::chrono::microseconds, 4> Columns() const { return {median, p95, p99, worst}; }
};

// The frame faults a garbled reply can have, in ReplyFault's order from
// TooShort to OtherRegister.
inline constexpr std::array kGarbleFaults {ReplyFault::TooShort,     ReplyFault::BadCrc,      ReplyFault::OtherStation,
                                           ReplyFault::OtherFunction, ReplyFault::WrongLength, ReplyFault::OtherRegister};

struct Counters {
    std::uint64_t requests = 0;
    std::uint64_t answers = 0;    // with values, and copies of writes
    std::uint64_t exceptions = 0; // answers too, but not among `answers`
    std::uint64_t noAnswers = 0;
    std::uint64_t late = 0;        // answers to an earlier request, dropped
    std::uint64_t echoes = 0;      // exchanges whose request came back
    std::uint64_t unrequested = 0; // valid frames with nothing asked (line only)
    // Garbled frames by fault, in kGarbleFaults' order.
    std::array<std::uint64_t, kGarbleFaults.size()> garbled {};

    std::uint64_t Garbled() const;
    std::uint64_t Garbled(ReplyFault fault) const;
    // As every table of them shows them: requests, answers, exceptions, no
    // answers, garbled, late, echoes.
    std::array<std::uint64_t, 7> Columns() const
    {
        return {requests, answers, exceptions, noAnswers, Garbled(), late, echoes};
    }
};

// The response times a station (or the line) had: the last `window` ones
// and every one since the figures were last reset. Those since the reset
// are kept exactly up to kExactSamples, room for which and for the buckets
// is taken at the first; from then on in buckets 2 % wide, so that a line watched for
// weeks costs no more memory than one watched for minutes: the percentiles
// since the reset are then the upper edge of their bucket (at most 2 % high,
// to the microsecond below 50 us), the worst exact as ever.
class TimeSamples {
public:
    static constexpr std::size_t kExactSamples = 1024;
    // Fixed bounds from a quick answer to a slow gateway's, with a USB
    // adapter's 16 ms latency timer between 10 and 20 ms.
    static constexpr std::array<std::chrono::microseconds, 10> kBounds {
        std::chrono::milliseconds(1),   std::chrono::milliseconds(2),   std::chrono::milliseconds(5),
        std::chrono::milliseconds(10),  std::chrono::milliseconds(20),  std::chrono::milliseconds(50),
        std::chrono::milliseconds(100), std::chrono::milliseconds(200), std::chrono::milliseconds(500),
        std::chrono::milliseconds(1000)};
    // The times since the reset against kBounds: how many were at most each
    // bound, how many in all and their sum, exact however long the run (what
    // a Prometheus histogram takes, where percentiles cannot be summed).
    struct Tally {
        std::array<std::uint64_t, kBounds.size()> atMost {};
        std::uint64_t count = 0;
        std::chrono::microseconds sum {0};
    };

    explicit TimeSamples(std::size_t window) : m_window(window) {}
    void Add(std::chrono::microseconds time);
    ResponseTimes Recent() const;
    ResponseTimes SinceReset() const;
    const Tally& Counted() const { return m_tally; }
    std::size_t Window() const { return m_window; }

private:
    void Bucket(std::chrono::microseconds time);

    std::size_t m_window;
    std::vector<std::chrono::microseconds> m_recent;
    std::size_t m_oldest = 0;
    std::vector<std::chrono::microseconds> m_all;
    std::size_t m_exact = 0; // of m_all, in use
    // Past kExactSamples: counts by bucket, the number and the worst.
    bool m_bucketing = false;
    std::vector<std::uint32_t> m_buckets;
    std::size_t m_bucketed = 0;
    std::chrono::microseconds m_worst {0};
    Tally m_tally;
};

struct StationFigures {
    Counters counts;
    TimeSamples times;
};

class LineFigures {
public:
    // The window of recent exchanges whose response times are kept apart.
    static constexpr std::size_t kDefaultWindow = 100;

    explicit LineFigures(std::size_t window = kDefaultWindow);

    // One request settled, as the record says.
    void Record(const ExchangeRecord& record);
    // A frame dropped: for a garbled reply or a late answer, the station it
    // is counted against; nullopt for what came with nothing asked (counted
    // for the line alone). Echoes and faults that are no frame are counted
    // through the exchange, not here. A late answer's response time, when
    // known, joins the station's times: the unit did answer, that slowly.
    void Dropped(std::optional<std::uint8_t> station, ReplyFault fault,
                 std::optional<std::chrono::microseconds> lateResponse = std::nullopt);
    // Everything back to nothing, as when the port has just opened.
    void Reset();

    const StationFigures& Line() const { return m_line; }
    // Every station heard of, in station order.
    const std::map<std::uint8_t, StationFigures>& Stations() const { return m_stations; }
    // Whether anything has been counted since the last reset.
    bool Empty() const { return m_line.counts.requests == 0 && m_line.counts.Garbled() == 0 && m_line.counts.late == 0 && m_line.counts.unrequested == 0; }

    // The response time the record shows: the answer's first byte less the
    // request's last bit, never below zero; nullopt for a record not timed.
    static std::optional<std::chrono::microseconds> ResponseTime(const ExchangeRecord& record);

private:
    StationFigures& Station(std::uint8_t station);

    std::size_t m_window;
    StationFigures m_line;
    std::map<std::uint8_t, StationFigures> m_stations;
};
