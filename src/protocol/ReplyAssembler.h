#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Assembles the answer to one request from the bytes a line brings, the way
// every front end (the window, its detection, tk47m) takes its replies. Pure:
// it has no clock of its own and is told when bytes came and when time has
// passed, so the same bytes and times always give the same verdict.
//
// What it does with the bytes of one request:
// - takes a leading copy of the request off as the adapter's echo, and
//   learns once whether the line echoes (until told to forget);
// - finds an answer that starts after junk: a frame start whose station,
//   function and byte count fit the request, complete at its expected length,
//   whose CRC and CheckReply hold;
// - completes the moment that length has come; bytes after the answer are
//   noise, never the next request's answer;
// - waits past a pause in the middle of an answer whose length is known, and
//   drops at the end-of-frame silence only bytes that cannot begin one;
// - drops a frame that answers the previous request and not this one as
//   late;
// - keeps the requests whose answers missed their deadline as owed: an
//   answer of theirs may still come, and an answer that fits both the
//   request on the line and one that is owed is dropped as late, never taken
//   for the request's own. A unit answers in order, so an answer that only
//   the request on the line can have settles every owed answer of its unit,
//   and so does a late answer that only one owed request can have.
//   WouldConfuse tells a master when to send a read of another shape first.
//
// A write-single's answer is a copy of its request. While the line's echo is
// unknown, a lone copy is held until the deadline: a second copy makes the
// first the echo and the second the answer; none, and the copy is settled as
// CopyOnly, an answer that could not be told from an echo.

// When bytes came or time was looked at, on any monotonic scale the caller
// keeps; only differences count.
using ArrivalTime = std::chrono::microseconds;

enum class Assembly : std::uint8_t {
    Idle,       // no request outstanding: the last one was settled
    Waiting,    // the answer may still come
    Answered,   // `answer` holds it; the request is settled
    CopyOnly,   // deadline passed with a lone copy of a write: `answer` holds it
    Unanswered, // deadline passed without an answer; the request is settled
};

struct AssemblyStep {
    Assembly state = Assembly::Idle;
    // Answered and CopyOnly: the answer (echo taken off: `echoRemoved` says
    // whether one led it). Exceptions are answers too (`exception` set).
    ReplyCheck answer;
    // Frames judged not to answer, in arrival order: noise (the fault
    // CheckReply gives them against the request), ReplyFault::Late for an
    // answer to the request before, ReplyFault::Unrequested for a valid frame
    // that came with nothing outstanding, ReplyFault::EchoOnly for an echo
    // that nothing followed (its `reply` is then empty).
    std::vector<ReplyCheck> dropped;
    // Bytes taken off the line by this step: echo, answer and dropped.
    std::size_t used = 0;

    bool Settled() const { return state == Assembly::Answered || state == Assembly::CopyOnly || state == Assembly::Unanswered; }
};

// A request whose answer missed its deadline and may still come.
struct OwedAnswer {
    ByteFrame request;
    ArrivalTime sent {0};
    friend bool operator==(const OwedAnswer&, const OwedAnswer&) = default;
};

class ReplyAssembler {
public:
    // How late an answer can still come: the slowest unit answers within
    // ten seconds; what is owed for longer is taken as never coming.
    static constexpr std::chrono::seconds kLatestAnswer {15};

    // The end-of-frame silence: after this long without a byte, bytes that
    // cannot begin an answer of known length are dropped as noise.
    explicit ReplyAssembler(std::chrono::microseconds silence = std::chrono::milliseconds(20));

    void SetSilence(std::chrono::microseconds silence) { m_silence = silence; }
    std::chrono::microseconds Silence() const { return m_silence; }

    // Whether the adapter returns every request: given (true, false) or to be
    // learnt (nullopt). A newly opened line is told nullopt; everything held
    // is forgotten with it, the previous request and what is owed too.
    void ResetLine(std::optional<bool> lineEchoes = std::nullopt);
    std::optional<bool> LineEchoes() const { return m_echoes; }

    // A request has gone out at `sent`. An outstanding one is settled as
    // Unanswered first; bytes still held are judged against it and dropped
    // (late or noise) in the step returned. From here on an answer to the
    // request before this one is dropped as late.
    AssemblyStep Begin(const ByteFrame& request, ArrivalTime sent);
    // Bytes arrived at `at`.
    AssemblyStep Feed(std::span<const std::uint8_t> bytes, ArrivalTime at);
    // Time `now` has come without new bytes: once the silence has passed since
    // the last byte, what cannot begin an answer is dropped. Nothing settles.
    AssemblyStep Quiet(ArrivalTime now);
    // The outstanding request's deadline has passed: it is settled
    // (CopyOnly or Unanswered) and what is held is dropped. Idle otherwise.
    AssemblyStep Expire();

    // The answers still owed, oldest first. A master that opens a line which
    // another one left owing puts those back with Owe (and ForgetOwed when the
    // line changes rate, where an old answer can only come as noise).
    const std::vector<OwedAnswer>& Owed() const { return m_owed; }
    void Owe(const ByteFrame& request, ArrivalTime sent);
    void ForgetOwed();
    // Counts every change of what is owed, for a caller that keeps it elsewhere.
    std::uint64_t OwedChanges() const { return m_owedChanges; }
    // Whether an answer to `request`, sent at `now`, could be taken for an
    // owed one: the request must then wait until an answer of another shape
    // has settled what is owed.
    bool WouldConfuse(const ByteFrame& request, ArrivalTime now) const;

    bool Outstanding() const { return m_outstanding; }
    // Bytes held that no step has judged yet.
    std::size_t Held() const { return m_buffer.size(); }
    // When the last byte came (the request's send time before any came).
    ArrivalTime LastArrival() const { return m_lastArrival; }
    const ByteFrame& Request() const { return m_request; }

private:
    AssemblyStep Scan(bool atSilence);
    // The owed request whose answer `rest` begins with, complete.
    std::optional<ReplyCheck> OwedAnswerIn(std::span<const std::uint8_t> rest) const;
    void SettleOwed(std::uint8_t station);
    // A late answer that came while nothing it could be taken for was asked.
    void SettleOwedBy(const ReplyCheck& late);
    void ExpireOwed(ArrivalTime now);
    void Drop(AssemblyStep& step, std::size_t from, std::size_t to);
    void TakeOff(AssemblyStep& step, std::size_t count);

    std::chrono::microseconds m_silence;
    std::optional<bool> m_echoes;
    ByteFrame m_request;
    ByteFrame m_previous;
    ByteFrame m_buffer;
    ArrivalTime m_lastArrival {0};
    bool m_outstanding = false;
    bool m_echoTaken = false;
    // A write's copy was seen while the line's echo was unknown.
    bool m_copyHeld = false;
    // Bytes taken off since the request went out.
    std::size_t m_takenForRequest = 0;
    ArrivalTime m_sent {0};
    // A frame shaped as the answer came for the request, spoilt.
    bool m_spoiltAnswer = false;
    std::vector<OwedAnswer> m_owed;
    std::uint64_t m_owedChanges = 0;
};
