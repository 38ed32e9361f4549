#pragma once

// A scripted line and a clock that only moves when the line waits: the
// master's framing, time-outs, retries and echo handling run exactly as on a
// real line, with every wait measured, and no test sleeps.

#include "line/Clock.h"
#include "line/Line.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

class FakeClock final : public Clock {
public:
    TimePoint Now() const override { return m_now; }
    void Advance(std::chrono::microseconds by) { m_now += by; }
    void Set(TimePoint to) { m_now = to; }
    TimePoint Start() const { return kStart; }
    std::chrono::microseconds Elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(m_now - kStart);
    }

private:
    static constexpr TimePoint kStart = TimePoint(std::chrono::hours(1));
    TimePoint m_now = kStart;
};

// Bytes that arrive a time after the request was written.
struct Arrival {
    std::chrono::microseconds after;
    ByteFrame bytes;
};

class FakeLine final : public Line {
public:
    // Answers each written frame with arrivals; the default answers nothing.
    using Responder = std::function<std::vector<Arrival>(const ByteFrame& request, const LineSettings& mode)>;

    explicit FakeLine(FakeClock& clock)
        : m_clock(clock)
    {
    }

    void SetResponder(Responder responder) { m_responder = std::move(responder); }
    // The responses to the next writes, one list per write, then silence.
    void Script(std::vector<std::vector<Arrival>> responses);
    // Modes Configure refuses, as a device that cannot be set to them.
    void Refuse(const LineSettings& mode) { m_refused.push_back(mode); }
    void FailOpen(std::string why) { m_openFailure = std::move(why); }
    void BreakAfterWrites(int writes) { m_breakAfter = writes; }

    bool Open(const QString& devicePath, const LineSettings& settings) override;
    bool Configure(const LineSettings& settings) override;
    bool Write(const ByteFrame& frame) override;
    ByteFrame Read(TimePoint deadline) override;
    void DiscardInput() override;
    void Close() override { m_open = false; }
    QString ErrorText() const override { return m_error; }
    bool Broken() const override { return m_broken; }

    struct Written {
        ByteFrame frame;
        TimePoint at;
        LineSettings mode;
    };
    const std::vector<Written>& Writes() const { return m_writes; }
    const LineSettings& Mode() const { return m_mode; }
    bool IsOpen() const { return m_open; }
    const QString& OpenedPath() const { return m_path; }

private:
    struct Pending {
        TimePoint at;
        ByteFrame bytes;
    };

    FakeClock& m_clock;
    Responder m_responder;
    std::deque<std::vector<Arrival>> m_script;
    std::deque<Pending> m_pending;
    std::vector<LineSettings> m_refused;
    std::vector<Written> m_writes;
    LineSettings m_mode;
    std::string m_openFailure;
    QString m_error;
    QString m_path;
    int m_breakAfter = -1;
    bool m_open = false;
    bool m_broken = false;
};

// Frame helpers: hex text without CRC to a frame with it.
ByteFrame Frame(const std::string& hexWithoutCrc);
std::string Hex(const ByteFrame& frame);
