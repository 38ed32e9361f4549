#pragma once

#include "line/Clock.h"
#include "line/ExchangeObserver.h"
#include "line/Line.h"
#include "line/MasterCore.h"
#include "line/OwedLedger.h"
#include "protocol/ByteFrame.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// The master core (MasterCore.h) driven over a blocking Line, one request at
// a time: each Transact hands the core its request and reads the line until
// the core has settled it, waking it at its deadline and at the end-of-frame
// silence. Every wait runs from the request's last bit; an answer still
// arriving at the deadline is waited for at most a longest frame more.
//
// One core serves the open line, so the echo is learnt once per opened
// port, and an answer to the request before (a retry's late first answer
// coming during the next exchange) is dropped as late; bytes after an answer
// are noise, never the next request's answer. A unit slower than the
// time-out reads as no answer, never as another request's values.
class RtuMaster : private MasterCore::Driver, private MasterCore::Events {
public:
    // Longest RTU frame; an answer still arriving at the deadline is waited
    // for at most this many characters and an echo.
    static constexpr std::size_t kLongestFrame = 256;

    RtuMaster(Line& line, const Clock& clock, MasterOptions options, const LineSettings& settings);

    // With the options' time-out and retries.
    Exchange Transact(const ByteFrame& request);
    // With a wait for the first reply byte of its own (detection probes);
    // `retries` after a spoilt answer, and after none at all unless told not.
    enum class Retry { AfterAnyMiss, AfterSpoiltOnly };
    Exchange Transact(const ByteFrame& request, std::chrono::microseconds replyWait, int retries,
                      Retry retry = Retry::AfterAnyMiss);

    // To be called when the line has been set to a new mode.
    void LineChanged(const LineSettings& settings);
    // To be called when the port has been opened again: its echo is learnt
    // anew and nothing from before counts but what the ledger says it owes.
    void LineOpened();
    // Keeps what the line owes in `ledger` from the next LineOpened on.
    void UseLedger(OwedLedger ledger) { m_core.UseLedger(std::move(ledger)); }
    const std::vector<OwedAnswer>& Owed() const { return m_core.Owed(); }
    const LineSettings& Settings() const { return m_settings; }
    const MasterOptions& Options() const { return m_options; }

    // True or false once known (from the options or learnt), else nullopt.
    std::optional<bool> LineEchoes() const { return m_core.LineEchoes(); }
    // The end-of-frame silence at the line's rate.
    std::chrono::microseconds Silence() const { return m_core.Silence(); }
    // Shown every request and assembler step from now on; nullptr for none.
    void Observe(ExchangeObserver* observer) { m_core.Observe(observer); }

private:
    // MasterCore::Driver
    ArrivalTime Now() override { return Since(m_clock.Now()); }
    bool Drain() override;
    bool Send(const ByteFrame& frame) override;
    QString ErrorText() override { return m_line.ErrorText(); }
    void WakeForDeadline(std::chrono::microseconds after) override { m_deadline = m_clock.Now() + after; }
    void CancelDeadline() override { m_deadline.reset(); }
    // MasterCore::Events
    void Settled(const MasterCore::Request& request, const Exchange& exchange) override;

    ArrivalTime Since(TimePoint at) const;

    Line& m_line;
    const Clock& m_clock;
    MasterOptions m_options;
    LineSettings m_settings;
    TimePoint m_epoch;
    MasterCore m_core;
    std::optional<TimePoint> m_deadline;
    std::optional<Exchange> m_result;
};
