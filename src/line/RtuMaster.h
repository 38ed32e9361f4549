#pragma once

#include "line/Clock.h"
#include "line/ExchangeObserver.h"
#include "line/Line.h"
#include "line/OwedLedger.h"
#include "protocol/ByteFrame.h"
#include "protocol/ReplyAssembler.h"
#include "protocol/ReplyCheck.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// Whether the adapter returns every request before the reply. Auto learns
// it from the first answer whose echo cannot be mistaken for a reply.
enum class EchoMode : std::uint8_t { Auto, On, Off };

struct MasterOptions {
    std::chrono::milliseconds timeout {500}; // from the request's last bit to the reply's first byte
    int retries = 1;                         // further attempts after a missing or spoilt reply
    EchoMode echo = EchoMode::Auto;
};

enum class ExchangeStatus : std::uint8_t {
    Answer,     // a reply that answers the request, values and all
    Exception,  // an exception reply: the unit heard and refused
    CopyOnly,   // a write's lone copy on a line whose echo is not known: answer or echo, nobody can tell
    NoReply,    // nothing that answers within the time-out, on every attempt
    BadReply,   // bytes came, but none of them an answer (fault says why)
    LineFailed, // the request could not be sent or the device went away
};

struct Exchange {
    ExchangeStatus status = ExchangeStatus::NoReply;
    ByteFrame reply; // the answer with any echo taken off; else the last frame dropped
    ReplyFault fault = ReplyFault::Empty;
    std::uint8_t exceptionCode = 0;
    int attempts = 0;
    // Reads sent first to bring the line back in step after an answer that
    // missed its deadline; with `outOfStep` none was answered, so the
    // request itself never went out.
    int stepReads = 0;
    bool outOfStep = false;
    QString lineError;

    bool Answered() const { return status == ExchangeStatus::Answer; }
    // Whether the unit may have acted on the request all the same.
    bool Unsettled() const
    {
        return status == ExchangeStatus::CopyOnly || status == ExchangeStatus::NoReply || status == ExchangeStatus::BadReply;
    }
};

// A Modbus RTU master over a Line: sends one request and has the reply
// assembler take its answer from what the line brings (past junk and echo,
// complete at its expected length), and asks again after a missing or spoilt
// reply to a read. A write is sent once: whether it took is for the caller to
// settle by reading it back, never by sending it blindly again.
//
// One assembler serves the open line, so the echo is learnt once per opened
// port, and an answer to the request before (a retry's late first answer
// coming during the next exchange) is dropped as late; bytes after an answer
// are noise, never the next request's answer.
//
// An answer that missed its deadline is owed: before a request whose answer
// could be taken for it goes out (a retry, a read of the same shape), a read
// of another shape brings the line back in step (LineStep.h). A unit slower
// than the time-out so reads as no answer, never as another request's
// values. With a ledger, what the line owes outlives the process.
class RtuMaster {
public:
    // Longest RTU frame; an answer still arriving at the deadline is waited
    // for at most this many characters and an echo.
    static constexpr std::size_t kLongestFrame = 256;

    RtuMaster(Line& line, const Clock& clock, MasterOptions options, const LineSettings& settings);

    // With the options' time-out and retries.
    Exchange Transact(const ByteFrame& request);
    // With a wait for the first reply byte of its own (detection probes).
    Exchange Transact(const ByteFrame& request, std::chrono::microseconds replyWait, int retries);

    // To be called when the line has been set to a new mode.
    void LineChanged(const LineSettings& settings);
    // To be called when the port has been opened again: its echo is learnt
    // anew and nothing from before counts but what the ledger says it owes.
    void LineOpened();
    // Keeps what the line owes in `ledger` from the next LineOpened on.
    void UseLedger(OwedLedger ledger) { m_ledger.emplace(std::move(ledger)); }
    const std::vector<OwedAnswer>& Owed() const { return m_assembler.Owed(); }
    const LineSettings& Settings() const { return m_settings; }
    const MasterOptions& Options() const { return m_options; }

    // True or false once known (from the options or learnt), else nullopt.
    std::optional<bool> LineEchoes() const { return m_assembler.LineEchoes(); }
    // The end-of-frame silence at the line's rate.
    std::chrono::microseconds Silence() const { return m_assembler.Silence(); }
    // Shown every request and assembler step from now on; nullptr for none.
    void Observe(ExchangeObserver* observer) { m_observer = observer; }

private:
    Exchange Attempt(const ByteFrame& request, std::chrono::microseconds replyWait);
    // Brings the line in step for `request` if it must be; an exchange to
    // settle the request with when it could not be.
    std::optional<Exchange> KeepInStep(const ByteFrame& request, std::chrono::microseconds replyWait, int& stepReads);
    void StoreOwed();
    // What has come since the last exchange goes to the assembler, to be
    // judged late or noise rather than taken for the next answer.
    void TakeWaiting();
    ArrivalTime Since(TimePoint at) const;

    Line& m_line;
    const Clock& m_clock;
    MasterOptions m_options;
    LineSettings m_settings;
    ReplyAssembler m_assembler;
    TimePoint m_epoch;
    std::optional<OwedLedger> m_ledger;
    std::uint64_t m_storedOwed = 0;
    ExchangeObserver* m_observer = nullptr;
};
