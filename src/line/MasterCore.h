#pragma once

#include "line/ExchangeObserver.h"
#include "line/OwedLedger.h"
#include "protocol/ByteFrame.h"
#include "protocol/ReplyAssembler.h"
#include "protocol/ReplyCheck.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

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

// What became of a request, for every caller of the master.
struct Exchange {
    ExchangeStatus status = ExchangeStatus::NoReply;
    ByteFrame reply; // the answer with any echo taken off; else the last frame dropped
    // The check of the answer taken (Answer, Exception, CopyOnly).
    ReplyCheck answer;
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
    // Whether a reply was taken for the request (`answer` holds it): an
    // answer, an exception, or a write's lone copy.
    bool Replied() const
    {
        return status == ExchangeStatus::Answer || status == ExchangeStatus::Exception || status == ExchangeStatus::CopyOnly;
    }
    // Whether the unit may have acted on the request all the same.
    bool Unsettled() const
    {
        return status == ExchangeStatus::CopyOnly || status == ExchangeStatus::NoReply || status == ExchangeStatus::BadReply;
    }
};

// How one front end runs its line; the rest is the same for all.
struct MasterPolicy {
    // Whether a request's wait runs from its last bit on the wire (the
    // answer cannot start before) or from its hand-over to the line.
    bool waitFromLastBit = true;
    // After a request that got no answer, the line must be quiet this long
    // before the next one goes out; zero for none.
    std::chrono::microseconds quietAfterMiss {0};
    // An answer still arriving at the deadline is waited for until the line
    // is quiet, but no longer than this many characters past it (and the
    // request's own); nullopt: until quiet, however long.
    std::optional<std::size_t> overdueCharacters;
};

// The Modbus RTU master as a machine without I/O of its own: it is handed
// requests, fed the bytes the line brings with the time they came and told
// when a wait it asked for is over, and it says what to send and when to
// wake it. One request is on the line at a time; the others wait in order,
// those put ahead before the rest. Its reply assembler takes the answer from
// what comes (past junk and echo, complete at its expected length).
//
// After a request whose answer missed its deadline, the answer is owed: a
// request that could be taken for it goes out only after a read of another
// shape has been answered (LineStep.h), which proves the unit owes nothing
// older; if that read gets no answer either, the request is settled out of
// step without going out. A read that got no answer or a spoilt one is asked
// again up to its retries; a write never is, since it may have been carried
// out: only the caller, after reading it back, may send it again. With a
// ledger, what the line owes outlives the process.
class MasterCore {
public:
    struct Request {
        ByteFrame frame;
        // From the last bit or the hand-over (the policy says which) to the
        // answer's first byte.
        std::chrono::microseconds wait {std::chrono::milliseconds(500)};
        int retries = 0;
        // Waits only behind other requests put ahead.
        bool ahead = false;
        // The caller's own mark, handed back with every event of the request.
        std::uint64_t tag = 0;
        // With a time by which the answer must be complete (counted as
        // `wait` is), `wait` is only the time by which it must have begun:
        // bytes held then that may begin an answer keep the request on the
        // line until this, however quiet the line meanwhile; none, and the
        // request is over. Without: the policy's overdue rule.
        std::optional<std::chrono::microseconds> complete = std::nullopt;
        // Retries after a missing answer too; without, only after a spoilt
        // one, for a caller that asks again later behind its other requests
        // rather than hold the line for a unit that may be gone.
        bool retryAfterSilence = true;
    };

    // What the core asks of the line's driver.
    class Driver {
    public:
        virtual ~Driver() = default;
        virtual ArrivalTime Now() = 0;
        // Feeds (through Feed) whatever the line holds now, before a frame
        // goes out: it came before the frame and cannot answer it. False
        // when the line has gone meanwhile.
        virtual bool Drain() = 0;
        // Hands the frame to the line; false when it was not taken.
        virtual bool Send(const ByteFrame& frame) = 0;
        // Why the line failed, as the system said it.
        virtual QString ErrorText() { return {}; }
        // Call Deadline() this long from now; a new call replaces the last.
        virtual void WakeForDeadline(std::chrono::microseconds after) = 0;
        virtual void CancelDeadline() = 0;
        // Call LineFree() once the line has been quiet this long; bytes that
        // come meanwhile start the wait again.
        virtual void HoldLine(std::chrono::microseconds quiet) { (void)quiet; }
    };

    // What the core lets its front end know; every default does nothing.
    class Events {
    public:
        virtual ~Events() = default;
        // The request (or a read for it, `stepRead`) has been handed to the line.
        virtual void Sent(const Request& /*request*/, const ByteFrame& /*frame*/, bool /*stepRead*/) {}
        // A read of another shape goes first, to bring the line back in step.
        virtual void StepReadFirst(const Request& /*request*/) {}
        // The read sent for `request` has been answered; the request goes out now.
        virtual void StepAnswered(const Request& /*request*/, const ReplyCheck& /*answer*/) {}
        // Every frame judged while a request was on the line: dropped ones
        // (late, garbled, noise) and each answer taken.
        virtual void Judged(const ReplyCheck& /*check*/) {}
        // The frame on the line (the request's own or its step read) got no
        // answer by its deadline.
        virtual void Unanswered(const Request& /*request*/) {}
        // A write's lone copy came back: its answer or only its echo.
        virtual void CopyOnly(const Request& /*request*/, const ByteFrame& /*copy*/) {}
        // The request is over, whatever became of it: called once for each.
        virtual void Settled(const Request& /*request*/, const Exchange& /*exchange*/) {}
    };

    // `silence`: the end of a frame; the line's bits per character and rate
    // time a frame on the wire, for waits from its last bit (a rate of 0:
    // no wire time).
    MasterCore(Driver& driver, MasterPolicy policy, std::chrono::microseconds silence, double bitsPerCharacter = 10.0,
               std::int32_t baud = 0);

    void SetEvents(Events* events) { m_events = events ? events : &m_noEvents; }
    // Shown every request and assembler step from now on; nullptr for none.
    void Observe(ExchangeObserver* observer) { m_observer = observer; }

    // Queues the request; it goes out at once if the line is free.
    void Submit(Request request);

    // Bytes the line brought at `at`.
    void Feed(const ByteFrame& bytes, ArrivalTime at);
    // The line has been quiet for the end-of-frame silence since its last
    // byte (or a wait of the driver's own ended with nothing new).
    void EndOfFrame(ArrivalTime now);
    // The wait asked for with WakeForDeadline is over.
    void Deadline();
    // The line has been quiet as long as HoldLine asked.
    void LineFree();
    // The device went away under the line: the request on it and every one
    // waiting are settled LineFailed with `why`.
    void LineLost(const QString& why);

    // Keeps what the line owes in `ledger` (none: in this process only),
    // read at every LineOpened and written whenever it changes.
    void UseLedger(std::optional<OwedLedger> ledger);
    // A newly opened line: nothing outstanding, its echo learnt anew (or as
    // given), and nothing owed but what the ledger says; requests submitted
    // while it was closing go out now. `numbersAnswers`
    // for a line whose answers carry their request's number (Modbus TCP):
    // nothing is ever owed there.
    void LineOpened(bool numbersAnswers, std::optional<bool> echoes);
    // The line is closing: what is on it is owed as any answer that missed
    // its deadline, for the next program, and every request is settled
    // LineFailed with `why`; none submitted meanwhile goes out before
    // LineOpened.
    void LineClosing(const QString& why);
    // The line was set to another mode: a late answer can only come as
    // noise there, so nothing is owed.
    void ModeChanged(std::chrono::microseconds silence, double bitsPerCharacter, std::int32_t baud);
    // The end-of-frame silence alone.
    void SetSilence(std::chrono::microseconds silence) { m_assembler.SetSilence(silence); }

    bool Busy() const { return m_onLine.has_value(); }
    // The line is held quiet after a missed answer.
    bool Holding() const { return m_holding; }
    std::size_t Waiting() const { return m_queue.size(); }
    // The frame on the line: a step read's request while that read is out.
    const ByteFrame* FrameOnLine() const;
    const ReplyAssembler& Assembler() const { return m_assembler; }
    const std::vector<OwedAnswer>& Owed() const { return m_assembler.Owed(); }
    std::optional<bool> LineEchoes() const { return m_assembler.LineEchoes(); }
    std::chrono::microseconds Silence() const { return m_assembler.Silence(); }

private:
    // A request with its progress: attempts so far, and a read for it on
    // the line in its place.
    struct OnLine {
        Request request;
        int attempts = 0;
        int stepReads = 0;
        bool stepRead = false;
        bool onWire = false;  // sent, its answer not yet settled
        bool overdue = false; // the deadline passed while an answer was coming in
        bool bounded = false; // and the bound for that is running
        ArrivalTime waitFrom {0}; // where the request's wait (and `complete`) count from
        std::vector<ReplyCheck> dropped;
    };

    void Pump();
    // Sends the request on the line, or a read for it first; settles it
    // when it cannot go out.
    void Transmit();
    bool SendFrame(const ByteFrame& frame);
    void Take(const AssemblyStep& step);
    void Conclude(const AssemblyStep& step);
    void Expire();
    // The deadline of a request whose answer need only have begun by then.
    void BegunBy(OnLine& progress);
    void Answered(const AssemblyStep& step);
    // The frame on the line got no answer (or only a spoilt one).
    void Missed(Exchange exchange);
    // The request on the line is settled without going out again.
    void Unsent(Exchange exchange);
    void Settle(const OnLine& progress, Exchange exchange);
    void SettleAll(const QString& why);
    void StoreOwed();
    std::chrono::microseconds WireTime(std::size_t characters) const;
    ArrivalTime Now() { return m_driver.Now(); }

    Driver& m_driver;
    MasterPolicy m_policy;
    Events* m_events;
    ExchangeObserver* m_observer = nullptr;
    ReplyAssembler m_assembler;
    double m_bitsPerCharacter;
    std::int32_t m_baud;
    std::deque<OnLine> m_queue;
    std::optional<OnLine> m_onLine;
    bool m_holding = false;
    bool m_pumping = false;
    std::optional<OwedLedger> m_ledger;
    std::uint64_t m_storedOwed = 0;
    bool m_numbersAnswers = false;
    Events m_noEvents;
};
