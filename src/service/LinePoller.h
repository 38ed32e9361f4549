#pragma once

#include "line/Clock.h"
#include "line/Line.h"
#include "line/LineFigures.h"
#include "service/ServiceConfig.h"
#include "service/UnitReading.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What a line's thread hands on; called on that thread.
struct PollerSink {
    std::function<void(UnitReading)> reading;
    std::function<void(const QString& line, std::uint8_t station, bool up)> availability;
    // The line's figures after each unit's poll, kept across reopenings.
    std::function<void(const QString& line, const LineFigures&)> figures;
    std::function<void(const QString& line)> lineFailed;
    std::function<void(const QString& event)> log;
};

// What a line's loop runs on, given so that tests drive it: its clock, the
// line for a device path, and the wait until a time (false: stop now).
struct PollerSeams {
    const Clock& clock;
    std::function<std::unique_ptr<Line>(const QString& devicePath)> lineFor;
    std::function<bool(TimePoint)> waitUntil;
};

// One line's polling until a wait says stop: opens its port through the
// tool's own session (the port map, the serial and gateway transports, the
// Modbus master) and asks its units in turn as their schedule says, one
// request on the line at a time, `gap` between the end of one exchange and
// the next request. A port that cannot be opened, or goes away, is tried
// again at every poll; its units count as missed meanwhile.
void PollLine(const LineConfig& config, int staleIntervals, std::chrono::milliseconds longestBackOff, const PollerSink& sink,
              const PollerSeams& seams);

// How far into its interval each line begins its rounds: the lines spread
// evenly over it (the n-th of N at n/N of its own interval), so that their
// rounds do not all fall in the same moment of every interval, each
// reading held up by the others' on the processor, the broker and the disk.
std::vector<std::chrono::milliseconds> LinePhases(const std::vector<LineConfig>& lines);

// One line's thread, running PollLine on the steady clock and the real
// transports, its first round `phase` after Start.
class LinePoller {
public:
    LinePoller(LineConfig line, int staleIntervals, std::chrono::milliseconds longestBackOff, PollerSink sink,
               std::chrono::milliseconds phase = std::chrono::milliseconds::zero());
    ~LinePoller();
    LinePoller(const LinePoller&) = delete;
    LinePoller& operator=(const LinePoller&) = delete;

    void Start();
    // Ends the thread after the exchange under way.
    void Stop();

private:
    void Run();
    // Waits until the time or a stop; false on a stop.
    bool WaitUntil(TimePoint until);

    LineConfig m_config;
    int m_staleIntervals;
    std::chrono::milliseconds m_longestBackOff;
    PollerSink m_sink;
    std::chrono::milliseconds m_phase;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
