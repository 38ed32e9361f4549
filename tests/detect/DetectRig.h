#pragma once

#include "detect/cAutoComm.h"
#include "protocol/FrameCodec.h"
#include "serial/Global.h"
#include "serial/TickSource.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"
#include "support/QtDriving.h"

#include <QEvent>
#include <QPropertyNotifier>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Runs Qt timers in simulated time. A timer's due time is set from its
// interval each time it is started (Qt restarts the phase on start()), and
// Step fires the earliest one, ties going to the one started first. The real
// timer events are swallowed, so the message loop that the code under test
// runs can never fire a timer on wall-clock time.
class SimulatedTimers final : public QObject {
public:
    explicit SimulatedTimers(ManualTicks& ticks) : m_ticks(ticks) {}

    void Track(QTimer* timer)
    {
        auto tracked = std::make_unique<Tracked>();
        Tracked* entry = tracked.get();
        entry->timer = timer;
        const auto restarted = [this, entry] {
            if (entry->timer->isActive())
                Schedule(*entry);
        };
        entry->started = timer->bindableActive().addNotifier(restarted);
        entry->retimed = timer->bindableInterval().addNotifier(restarted);
        if (timer->isActive())
            Schedule(*entry);
        timer->installEventFilter(this);
        m_timers.push_back(std::move(tracked));
    }

    std::uint32_t Now() const { return m_now; }

    // Fires the earliest active timer; false when none is active.
    bool Step()
    {
        Tracked* next = nullptr;
        for (const auto& entry : m_timers) {
            if (entry->timer->isActive() && (next == nullptr || std::pair(entry->due, entry->order) < std::pair(next->due, next->order)))
                next = entry.get();
        }
        if (next == nullptr)
            return false;
        m_now = next->due;
        m_ticks.Set(m_now);
        Schedule(*next);
        FireTimer(next->timer);
        return true;
    }

    // Steps until done() holds; false when no timer runs or boundMs of
    // simulated time pass first.
    bool RunUntil(const std::function<bool()>& done, std::uint32_t boundMs = 120000)
    {
        const std::uint32_t end = m_now + boundMs;
        while (!done()) {
            if (!NextDueBefore(end) || !Step())
                return false;
        }
        return true;
    }

    void RunFor(std::uint32_t ms)
    {
        const std::uint32_t end = m_now + ms;
        while (NextDueBefore(end) && Step()) {
        }
        m_now = end;
        m_ticks.Set(m_now);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }

private:
    struct Tracked {
        QTimer* timer = nullptr;
        std::uint32_t due = 0;
        std::uint64_t order = 0;
        QPropertyNotifier started;
        QPropertyNotifier retimed;
    };

    void Schedule(Tracked& entry)
    {
        entry.due = m_now + static_cast<std::uint32_t>(entry.timer->interval());
        entry.order = ++m_order;
    }

    bool NextDueBefore(std::uint32_t end) const
    {
        for (const auto& entry : m_timers) {
            if (entry->timer->isActive() && entry->due <= end)
                return true;
        }
        return false;
    }

    ManualTicks& m_ticks;
    std::uint32_t m_now = 0;
    std::uint64_t m_order = 0;
    std::vector<std::unique_ptr<Tracked>> m_timers;
};

using Lines = std::vector<std::string>;

// The monitor lines the window writes for each notification.
inline std::string StartLine(int port, int rate)
{
    return "开始检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate);
}

inline std::string EndLine(int port, int rate, bool ok)
{
    return "完成检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate) + ", " + (ok ? "通讯正常" : "通讯超时");
}

inline const std::string kAllOKLine = "检测完成!";

// Expected monitor text, written step by step.
class Expect {
public:
    Expect& Silent(int port, std::initializer_list<int> rates)
    {
        for (int rate : rates) {
            m_lines.push_back(StartLine(port, rate));
            m_lines.push_back(EndLine(port, rate, false));
        }
        return *this;
    }
    // Ports that do not open: one step each, at the first rate.
    Expect& Dead(int from, int to)
    {
        for (int port = from; port <= to; ++port)
            Silent(port, {300});
        return *this;
    }
    Expect& Answered(int port, int rate, const ByteFrame& bytes)
    {
        m_lines.push_back(StartLine(port, rate));
        m_lines.push_back("收到: ");
        m_lines.push_back("    " + BytesToHexText(bytes));
        m_lines.push_back(EndLine(port, rate, true));
        return *this;
    }
    Expect& Over()
    {
        m_lines.push_back(kAllOKLine);
        return *this;
    }
    const Lines& lines() const { return m_lines; }

private:
    Lines m_lines;
};

// A transmitter's answer to the probe: station 1, five registers.
inline const ByteFrame kReply = BuildRequestFrame("01 03 0A 00 01 00 00 00 03 00 00 00 0C").value();
inline const ByteFrame kProbe = BuildRequestFrame("00 03 00 00 00 05").value();

// The window's side of a detection run: its port object on a fake line, the
// poll timer and Timer1 in simulated time, and a monitor that records what
// the window would write.
class DetectRig {
public:
    explicit DetectRig(std::set<std::int32_t> openable)
    {
        line.SetOpenablePorts(std::move(openable));
        comm.InitObject(&poll);
        clock.Track(&poll);
        clock.Track(&timer1);
        clock.Track(&answerDelay);
        answerDelay.setSingleShot(true);
        QObject::connect(&answerDelay, &QTimer::timeout, [this] {
            answerDelay.stop();
            line.Feed(delayedAnswer);
        });
        line.SetWriteHook([this](std::int32_t port, const ByteFrame&) {
            probes.push_back({port, line.BaudCode(port)});
            for (const auto& transmitter : transmitters) {
                if (transmitter.port != port || Global::BaudCodeOf(transmitter.rate) != line.BaudCode(port))
                    continue;
                if (transmitter.delayMs == 0) {
                    line.Feed(transmitter.answer);
                } else {
                    delayedAnswer = transmitter.answer;
                    answerDelay.start(static_cast<int>(transmitter.delayMs));
                }
            }
        });
        detector = std::make_unique<cAutoComm>();
        Watch();
    }

    // A transmitter on port that answers every probe sent at rate, delayMs
    // after the probe.
    void Transmitter(std::int32_t port, std::int32_t rate, ByteFrame answer = kReply, std::uint32_t delayMs = 0)
    {
        transmitters.push_back({port, rate, std::move(answer), delayMs});
    }

    void Start()
    {
        detector->InitComm(&comm, &timer1, kProbe);
        detector->StartAutoDetect();
    }

    bool Finished() const { return !monitor.empty() && monitor.back() == kAllOKLine; }
    bool RunToEnd() { return clock.RunUntil([this] { return Finished(); }); }

    struct Probe {
        std::int32_t port;
        std::int32_t baudCode;
        bool operator==(const Probe&) const = default;
    };
    struct Listener {
        std::int32_t port;
        std::int32_t rate;
        ByteFrame answer;
        std::uint32_t delayMs = 0;
    };

    FakeSerialLibrary line;
    ManualTicks ticks;
    QTimer poll;
    QTimer timer1;
    QTimer answerDelay;
    ByteFrame delayedAnswer;
    cComm comm{line, ticks};
    SimulatedTimers clock{ticks};
    std::unique_ptr<cAutoComm> detector;

    Lines monitor;
    std::vector<std::uint32_t> monitorTimes;
    std::vector<Probe> probes;
    std::vector<Listener> transmitters;
    // What the window would select: the detector's port and rate when data came.
    std::int32_t foundPort = 0;
    std::int32_t foundRate = 0;
    // Hooks for a test to act as the owner inside a notification.
    std::function<void(bool& isContinue)> onRecvData;
    std::function<void(int port, int rate)> onStartDetect;
    std::function<void()> onAllOK;

private:
    void Log(std::string text)
    {
        monitor.push_back(std::move(text));
        monitorTimes.push_back(clock.Now());
    }

    void Watch()
    {
        cAutoComm* watched = detector.get();
        QObject::connect(watched, &cAutoComm::RecvData, watched, [this, watched](ByteFrame& outData, bool& isContinue) {
            Log("收到: ");
            Log("    " + BytesToHexText(outData));
            foundPort = watched->ComPort();
            foundRate = watched->Baudrate();
            if (onRecvData)
                onRecvData(isContinue);
        });
        QObject::connect(watched, &cAutoComm::StartDetect, watched, [this](int port, int rate) {
            Log(StartLine(port, rate));
            if (onStartDetect)
                onStartDetect(port, rate);
        });
        QObject::connect(watched, &cAutoComm::EndDetect, watched,
                         [this](int port, int rate, bool ok) { Log(EndLine(port, rate, ok)); });
        QObject::connect(watched, &cAutoComm::AllOK, watched, [this] {
            Log(kAllOKLine);
            if (onAllOK)
                onAllOK();
        });
    }
};
