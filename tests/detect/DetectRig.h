#pragma once

#include "detect/cAutoComm.h"
#include "protocol/FrameCodec.h"
#include "serial/Global.h"
#include "serial/TickSource.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"
#include "support/QtDriving.h"

#include <QEvent>
#include <QPointer>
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
// runs can never fire a timer on wall-clock time. A tracked timer may be
// deleted (a detection run's goes with its run); it is left out from then on.
class SimulatedTimers final : public QObject {
public:
    // Simulated time starts where the tick count stands: code under test
    // that noted the count before must not see it run backwards.
    explicit SimulatedTimers(ManualTicks& ticks) : m_ticks(ticks), m_now(ticks.GetTickCount()) {}

    void Track(QTimer* timer)
    {
        auto tracked = std::make_unique<Tracked>();
        Tracked* entry = tracked.get();
        entry->timer = timer;
        const auto restarted = [this, entry] {
            if (entry->timer && entry->timer->isActive())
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
            if (entry->timer && entry->timer->isActive() && (next == nullptr || std::pair(entry->due, entry->order) < std::pair(next->due, next->order)))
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
        QPointer<QTimer> timer;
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
            if (entry->timer && entry->timer->isActive() && entry->due <= end)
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

// A port that does not open (none of these tests' fake ports has a device
// but the openable ones) says so in the window's line, not as a time-out.
inline std::string NotOpenedLine(int port, int rate)
{
    return "完成检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate) + ", 打开失败, 设备不存在";
}

inline const std::string kAllOKLine = "检测完成!";

// The rates of a run, in order; 56000 has no line code.
inline constexpr int kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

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
        for (int port = from; port <= to; ++port) {
            m_lines.push_back(StartLine(port, 300));
            m_lines.push_back(NotOpenedLine(port, 300));
        }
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
    // A step's ports in port order, none answering; those not openable
    // (at the first rate, all ports are tried) say that they did not open.
    Expect& Step(int rate, const std::set<int>& ports, const std::set<int>& openable = AllPorts())
    {
        for (int port : ports) {
            if (openable.contains(port))
                Silent(port, {rate});
            else
                Dead(port, port);
        }
        return *this;
    }
    // The steps of a run without an answer, rate by rate, before the step
    // at `rate` (all of them for 0): every port at 300, then the openable
    // ones. With `port`, that step's ports below it too.
    Expect& SilentBefore(const std::set<int>& openable, int rate, int port = 0)
    {
        for (int r : kRates) {
            const std::set<int> ports = r == 300 ? AllPorts() : openable;
            for (int p : ports) {
                if (r == rate && p >= port)
                    break;
                if (openable.contains(p))
                    Silent(p, {r});
                else
                    Dead(p, p);
            }
            if (r == rate)
                break;
        }
        return *this;
    }
    static std::set<int> AllPorts()
    {
        std::set<int> ports;
        for (int port = 1; port <= 16; ++port)
            ports.insert(port);
        return ports;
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
// What the transmitter really answers: it lacks register 0, exception 02.
inline const ByteFrame kException = BuildRequestFrame("01 83 02").value();

// The detection's side of a run: a fake line on which ports can be opened
// at once, the window's port object (which the run only closes), and the
// detector's timer in simulated time.
class DetectRig {
public:
    explicit DetectRig(std::set<std::int32_t> openable)
    {
        line.SetOpenablePorts(std::move(openable));
        comm.InitObject(&poll);
        clock.Track(&poll);
        line.SetWriteHook([this](std::int32_t port, const ByteFrame& written) { Heard(port, written); });
        detector = std::make_unique<cAutoComm>(line, ticks);
        clock.Track(detector->StepTimer());
        Watch();
    }

    // A transmitter on port that answers every probe sent at rate with
    // `answer`, delayMs after the probe; an echoing adapter returns the probe
    // first.
    void Transmitter(std::int32_t port, std::int32_t rate, ByteFrame answer = kReply, std::uint32_t delayMs = 0,
                     bool echo = false)
    {
        auto listener = std::make_unique<Listener>();
        listener->port = port;
        listener->rate = rate;
        listener->answer = std::move(answer);
        listener->delayMs = delayMs;
        listener->echo = echo;
        listener->delay.setSingleShot(true);
        Listener* raw = listener.get();
        QObject::connect(&raw->delay, &QTimer::timeout, [this, raw] {
            raw->delay.stop();
            line.Feed(raw->port, raw->answer);
        });
        clock.Track(&raw->delay);
        transmitters.push_back(std::move(listener));
    }

    void Start()
    {
        detector->InitComm(&comm, kProbe);
        detector->StartAutoDetect();
    }

    bool Finished() const { return !monitor.empty() && monitor.back() == kAllOKLine; }
    bool RunToEnd() { return clock.RunUntil([this] { return Finished(); }); }
    bool RunUntilLine(const std::string& text)
    {
        return clock.RunUntil([&] { return !monitor.empty() && monitor.back() == text; });
    }
    // Simulated time at which the monitor's last line was written (the
    // clock starts at 0).
    std::uint32_t EndTime() const { return monitorTimes.empty() ? 0 : monitorTimes.back(); }
    bool AnyPortOpen() const
    {
        for (std::int32_t port = 1; port <= cAutoComm::kLastPort; ++port) {
            if (line.IsOpen(port))
                return true;
        }
        return false;
    }

    struct Probe {
        std::int32_t port;
        std::int32_t baudCode;
        bool operator==(const Probe&) const = default;
    };
    struct Listener {
        std::int32_t port = 0;
        std::int32_t rate = 0;
        ByteFrame answer;
        std::uint32_t delayMs = 0;
        bool echo = false;
        QTimer delay;
    };

    FakeSerialLibrary line;
    ManualTicks ticks;
    QTimer poll;
    cComm comm{line, ticks};
    SimulatedTimers clock{ticks};
    std::unique_ptr<cAutoComm> detector;

    Lines monitor;
    std::vector<std::uint32_t> monitorTimes;
    std::vector<Probe> probes;
    std::vector<std::unique_ptr<Listener>> transmitters;
    // What the window would select: the detector's port and rate when data came.
    std::int32_t foundPort = 0;
    std::int32_t foundRate = 0;
    // Hooks for a test to act as the owner inside a notification.
    std::function<void(bool& isContinue)> onRecvData;
    std::function<void(int port, int rate)> onStartDetect;
    std::function<void()> onAllOK;

private:
    void Heard(std::int32_t port, const ByteFrame& written)
    {
        probes.push_back({port, line.BaudCode(port)});
        for (const auto& transmitter : transmitters) {
            if (transmitter->port != port || Global::BaudCodeOf(transmitter->rate) != line.BaudCode(port))
                continue;
            if (transmitter->echo)
                line.Feed(port, written);
            if (transmitter->delayMs == 0)
                line.Feed(port, transmitter->answer);
            else
                transmitter->delay.start(static_cast<int>(transmitter->delayMs));
        }
    }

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
        QObject::connect(watched, &cAutoComm::EndDetect, watched, [this, watched](int port, int rate, bool ok) {
            Log(watched->StepOpenFailure() == OpenFailure::NoSuchDevice ? NotOpenedLine(port, rate)
                                                                        : EndLine(port, rate, ok));
        });
        QObject::connect(watched, &cAutoComm::AllOK, watched, [this] {
            Log(kAllOKLine);
            if (onAllOK)
                onAllOK();
        });
    }
};
