// The master core on a simulated line: its own clock, a unit that answers
// by script or by rule at given delays, and the core's waits kept as due
// times that a loop runs through in order. Nothing sleeps; every time below
// is the simulated line's.
#include "line/MasterCore.h"
#include "protocol/FrameCodec.h"
#include "protocol/ReplyFields.h"
#include "support/LineBehaviours.h"
#include "ExchangeVerdict.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lb = line_behaviours;

namespace {

using namespace std::chrono_literals;
using lb::Frame;
using lb::Seen;
using lb::ValueOf;
using lb::VerdictOf;
using std::chrono::microseconds;

// 20 ms: the floor of the end-of-frame silence the table assumes at 9600.
constexpr microseconds kSilence = 20ms;
constexpr double kBits8N1 = 10.0;

// tk47m's way: waits from the last bit, an answer arriving at the deadline
// waited for at most a longest frame more, nothing held after a miss.
MasterPolicy Blocking()
{
    MasterPolicy policy;
    policy.waitFromLastBit = true;
    policy.overdueCharacters = 256;
    return policy;
}

// The window's way: waits from the send, the line held quiet after a miss.
MasterPolicy Windowed()
{
    MasterPolicy policy;
    policy.waitFromLastBit = false;
    policy.quietAfterMiss = 500ms;
    return policy;
}

struct Arrival {
    microseconds after;
    ByteFrame bytes;
};

class SimulatedLine : public MasterCore::Driver, public MasterCore::Events {
public:
    using Responder = std::function<std::vector<Arrival>(const ByteFrame& frame)>;

    explicit SimulatedLine(MasterPolicy policy)
        : core(*this, policy, kSilence, kBits8N1, 9600)
    {
        core.SetEvents(this);
        core.LineOpened(false, std::nullopt);
    }

    // What a request became, in the order settled.
    struct Outcome {
        std::uint64_t tag = 0;
        Exchange exchange;
        ArrivalTime at {};
    };

    MasterCore core;
    Responder responder;
    std::vector<std::pair<ArrivalTime, ByteFrame>> sent;
    std::vector<Outcome> settled;
    std::vector<std::string> log;
    bool refuseSends = false;
    std::function<void(const Outcome&)> onSettled;

    void Submit(const std::string& hex, microseconds wait, int retries = 0, bool ahead = false, std::uint64_t tag = 0)
    {
        core.Submit({Frame(hex), wait, retries, ahead, tag});
    }

    // Runs the line until `count` requests are settled or nothing is due.
    void RunUntilSettled(std::size_t count)
    {
        while (settled.size() < count && Step()) {
        }
    }

    // Runs the line through everything due within `span` from now.
    void RunFor(microseconds span)
    {
        const ArrivalTime until = m_now + span;
        while (NextDue() && *NextDue() <= until)
            Step();
        m_now = until;
    }

    // Bytes that come on their own, `after` from now.
    void Bring(microseconds after, const ByteFrame& bytes) { m_arrivals.emplace(m_now + after, bytes); }

    ArrivalTime Time() const { return m_now; }

    // MasterCore::Driver
    ArrivalTime Now() override { return m_now; }
    bool Drain() override
    {
        FeedDue();
        return true;
    }
    bool Send(const ByteFrame& frame) override
    {
        if (refuseSends)
            return false;
        sent.emplace_back(m_now, frame);
        log.push_back("sent " + Hex(frame));
        if (responder) {
            for (const Arrival& arrival : responder(frame))
                m_arrivals.emplace(m_now + arrival.after, arrival.bytes);
        }
        return true;
    }
    void WakeForDeadline(microseconds after) override { m_deadline = m_now + after; }
    void CancelDeadline() override { m_deadline.reset(); }
    void HoldLine(microseconds quiet) override
    {
        m_holdFor = quiet;
        m_hold = m_now + quiet;
    }

    // MasterCore::Events
    void Settled(const MasterCore::Request& request, const Exchange& exchange) override
    {
        log.push_back("settled " + std::to_string(request.tag));
        settled.push_back({request.tag, exchange, m_now});
        if (onSettled)
            onSettled(settled.back());
    }

    static std::string Hex(const ByteFrame& frame) { return BytesToHexText(frame); }

private:
    std::optional<ArrivalTime> QuietDue() const
    {
        const ReplyAssembler& assembler = core.Assembler();
        if (assembler.Held() == 0 || m_quietTold == assembler.LastArrival())
            return std::nullopt;
        return assembler.LastArrival() + assembler.Silence();
    }

    std::optional<ArrivalTime> NextDue() const
    {
        std::optional<ArrivalTime> next;
        const auto consider = [&next](std::optional<ArrivalTime> at) {
            if (at && (!next || *at < *next))
                next = at;
        };
        if (!m_arrivals.empty())
            consider(m_arrivals.begin()->first);
        consider(QuietDue());
        consider(m_deadline);
        consider(m_hold);
        return next;
    }

    void FeedDue()
    {
        while (!m_arrivals.empty() && m_arrivals.begin()->first <= m_now) {
            const ByteFrame bytes = m_arrivals.begin()->second;
            m_arrivals.erase(m_arrivals.begin());
            // Bytes while the line is held start the hold again.
            if (m_hold)
                m_hold = m_now + m_holdFor;
            core.Feed(bytes, m_now);
        }
    }

    // The next thing due, in time order: bytes, the silence after them, the
    // deadline, the end of a hold.
    bool Step()
    {
        const auto next = NextDue();
        if (!next)
            return false;
        m_now = std::max(m_now, *next);
        if (!m_arrivals.empty() && m_arrivals.begin()->first <= m_now) {
            FeedDue();
        } else if (const auto quiet = QuietDue(); quiet && *quiet <= m_now) {
            m_quietTold = core.Assembler().LastArrival();
            core.EndOfFrame(m_now);
        } else if (m_deadline && *m_deadline <= m_now) {
            m_deadline.reset();
            core.Deadline();
        } else if (m_hold && *m_hold <= m_now) {
            m_hold.reset();
            core.LineFree();
        }
        return true;
    }

    ArrivalTime m_now {0};
    std::multimap<ArrivalTime, ByteFrame> m_arrivals;
    std::optional<ArrivalTime> m_deadline;
    std::optional<ArrivalTime> m_hold;
    microseconds m_holdFor {0};
    std::optional<ArrivalTime> m_quietTold;
};

// A request of 8 bytes at 9600 8N1 is 8.333 ms on the wire: a wait from the
// send is the table's deadline and that much more.
constexpr microseconds kWaitFromSend = lb::kDeadline + 8334us;

struct PolicyCase {
    const char* name;
    MasterPolicy policy;
    microseconds wait;
};

const PolicyCase kPolicies[] = {{"FromTheLastBit", Blocking(), lb::kDeadline}, {"FromTheSend", Windowed(), kWaitFromSend}};

class CoreBehaviour : public ::testing::TestWithParam<std::tuple<PolicyCase, lb::Row>> {};

// The table every master is run against, each request submitted once the
// one before is settled, with the bytes timed from its hand-over.
TEST_P(CoreBehaviour, GivesTheTablesVerdict)
{
    const PolicyCase& policy = std::get<0>(GetParam());
    const lb::Row& row = std::get<1>(GetParam());
    SimulatedLine line(policy.policy);
    std::size_t next = 0;
    line.responder = [&row, &next](const ByteFrame&) {
        std::vector<Arrival> arrivals;
        if (next < row.steps.size()) {
            for (const lb::Bytes& bytes : row.steps[next].line)
                arrivals.push_back({bytes.after, Frame(bytes.hex)});
        }
        ++next;
        return arrivals;
    };
    for (std::size_t k = 0; k < row.steps.size(); ++k) {
        const lb::Step& step = row.steps[k];
        SCOPED_TRACE("request " + std::to_string(k + 1) + ": " + step.request);
        line.Submit(step.request, policy.wait, 0, false, k);
        line.RunUntilSettled(k + 1);
        ASSERT_EQ(line.settled.size(), k + 1);
        const Seen seen = VerdictOf(line.settled.back().exchange);
        EXPECT_EQ(static_cast<int>(seen.verdict), static_cast<int>(step.verdict));
        EXPECT_EQ(seen.answer, step.answer);
        EXPECT_EQ(seen.value, step.value);
        EXPECT_EQ(ReplyFaultName(seen.noise), ReplyFaultName(step.noise));
    }
    EXPECT_EQ(line.sent.size(), row.steps.size()) << "each request goes out once";
}

INSTANTIATE_TEST_SUITE_P(Table, CoreBehaviour, ::testing::Combine(::testing::ValuesIn(kPolicies), ::testing::ValuesIn(lb::Rows())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class CoreSlowUnit : public ::testing::TestWithParam<std::tuple<PolicyCase, std::chrono::milliseconds>> {};

// Two reads of one shape submitted together, CH1 then CH2, to a unit that
// answers everything at its own delay: each gets its own value or none,
// never CH1's 250 in CH2; then, with a wait long enough, CH3 its own.
TEST_P(CoreSlowUnit, TwoReadsOfOneShapeGetTheirOwnValueOrNone)
{
    const PolicyCase& policy = std::get<0>(GetParam());
    const std::chrono::milliseconds delay = std::get<1>(GetParam());
    SimulatedLine line(policy.policy);
    line.responder = [delay](const ByteFrame& request) {
        const ByteFrame answer = lb::SlowUnitAnswer(request);
        return answer.empty() ? std::vector<Arrival> {} : std::vector<Arrival> {{delay, answer}};
    };
    const bool inTime = delay < lb::kDeadline;
    line.Submit(lb::frames::kReadCh1, policy.wait, 1, false, 1);
    line.Submit(lb::frames::kReadCh2, policy.wait, 1, false, 2);
    line.RunUntilSettled(2);
    ASSERT_EQ(line.settled.size(), 2U);
    EXPECT_EQ(ValueOf(line.settled[0].exchange), inTime ? std::optional<std::uint16_t>(250) : std::nullopt);
    EXPECT_EQ(ValueOf(line.settled[1].exchange), inTime ? std::optional<std::uint16_t>(430) : std::nullopt)
        << "never CH1's 250";

    line.Submit("01 03 00 2A 00 01 A5 C2", 10s, 0, false, 3);
    line.RunUntilSettled(3);
    ASSERT_EQ(line.settled.size(), 3U);
    EXPECT_EQ(ValueOf(line.settled[2].exchange), std::optional<std::uint16_t>(217));
    EXPECT_TRUE(line.core.Owed().empty());
}

INSTANTIATE_TEST_SUITE_P(Delays, CoreSlowUnit, ::testing::Combine(::testing::ValuesIn(kPolicies), ::testing::ValuesIn(lb::kSlowUnitDelays)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param).count()) + "ms";
                         });

const std::string kReadCh3 = "01 03 00 2A 00 01 A5 C2";
const std::string kReadTemperatures3 = "01 03 00 28 00 03 85 C3"; // the first read that brings a line in step

// Requests wait in order, those put ahead (clicks) before the rest, and the
// one on the line is never overtaken.
TEST(MasterCore, SendsOneAtATimeWithThoseAheadFirst)
{
    SimulatedLine line(Windowed());
    line.responder = [](const ByteFrame& request) { return std::vector<Arrival> {{10ms, lb::SlowUnitAnswer(request)}}; };
    line.Submit(lb::frames::kReadCh1, 1s, 0, false, 1);
    line.Submit(lb::frames::kReadCh2, 1s, 0, false, 2);
    line.Submit(kReadCh3, 1s, 0, true, 3);
    line.Submit(lb::frames::kReadStation, 1s, 0, true, 4);
    EXPECT_EQ(line.sent.size(), 1U) << "one on the line at a time";
    line.RunUntilSettled(4);
    ASSERT_EQ(line.settled.size(), 4U);
    std::vector<std::uint64_t> order;
    for (const auto& outcome : line.settled)
        order.push_back(outcome.tag);
    EXPECT_EQ(order, (std::vector<std::uint64_t> {1, 3, 4, 2}));
}

// A read that gets no answer is asked again up to its retries, each time
// behind a read of another shape (3, then 5 temperatures), which misses too;
// a write is sent once whatever its retries, since it may have been done.
TEST(MasterCore, ReadsAreAskedAgainWritesNever)
{
    SimulatedLine line(Blocking());
    line.Submit(lb::frames::kReadCh1, 500ms, 2, false, 1);
    line.RunUntilSettled(1);
    ASSERT_EQ(line.settled.size(), 1U);
    const Exchange& read = line.settled[0].exchange;
    EXPECT_EQ(read.status, ExchangeStatus::NoReply);
    EXPECT_EQ(read.attempts, 3);
    EXPECT_EQ(read.stepReads, 2);
    EXPECT_TRUE(read.outOfStep);
    ASSERT_EQ(line.sent.size(), 3U);
    EXPECT_EQ(SimulatedLine::Hex(line.sent[0].second), lb::frames::kReadCh1);
    EXPECT_EQ(SimulatedLine::Hex(line.sent[1].second), kReadTemperatures3);
    EXPECT_EQ(SimulatedLine::Hex(line.sent[2].second), "01 03 00 28 00 05 05 C1");
    // Each waits its 500 ms from its last bit: 8.333 ms on the wire, taken
    // to the next microsecond.
    EXPECT_EQ(line.sent[1].first, ArrivalTime(508334us));
    EXPECT_EQ(line.sent[2].first, ArrivalTime(2 * 508334us));

    SimulatedLine writes(Blocking());
    writes.Submit(lb::frames::kWriteOffsetCh1, 500ms, 2, false, 1);
    writes.RunUntilSettled(1);
    ASSERT_EQ(writes.settled.size(), 1U);
    EXPECT_EQ(writes.settled[0].exchange.attempts, 1);
    EXPECT_EQ(writes.sent.size(), 1U);
}

// A caller that asks a silent unit again later, behind its other requests,
// has a read retried after a spoilt answer only: silence settles it at its
// first deadline, where a spoilt answer is asked again up to its retries.
TEST(MasterCore, ARetryAfterSpoiltAnswersOnlyLeavesASilentUnitAtOneDeadline)
{
    const auto submit = [](SimulatedLine& line) {
        MasterCore::Request request {Frame(lb::frames::kReadCh1), 500ms, 2, false, 1};
        request.retryAfterSilence = false;
        line.core.Submit(std::move(request));
        line.RunUntilSettled(1);
        ASSERT_EQ(line.settled.size(), 1U);
    };
    SimulatedLine silent(Blocking());
    ASSERT_NO_FATAL_FAILURE(submit(silent));
    EXPECT_EQ(silent.settled[0].exchange.status, ExchangeStatus::NoReply);
    EXPECT_EQ(silent.settled[0].exchange.attempts, 1);
    EXPECT_EQ(silent.sent.size(), 1U);
    EXPECT_EQ(silent.settled[0].at, ArrivalTime(508334us)); // its 500 ms from the last bit

    // 25.0 degC with its CRC's last byte spoilt (07 is right).
    SimulatedLine spoilt(Blocking());
    spoilt.responder = [](const ByteFrame&) {
        return std::vector<Arrival> {{10ms, Frame("01 03 02 00 FA 38 08")}};
    };
    ASSERT_NO_FATAL_FAILURE(submit(spoilt));
    EXPECT_EQ(spoilt.settled[0].exchange.status, ExchangeStatus::BadReply);
    EXPECT_EQ(spoilt.settled[0].exchange.attempts, 3);
}

// After a miss the window holds the line until it has been quiet 500 ms;
// every byte that comes meanwhile (the late answer, noise) starts it again.
TEST(MasterCore, AMissHoldsTheLineUntilItIsQuiet)
{
    struct Case {
        const char* name;
        std::optional<microseconds> noiseAt; // after the miss
        microseconds nextSentAt;             // after the miss
    };
    const Case cases[] = {{"Quiet", std::nullopt, 500ms}, {"NoiseAt300ms", 300ms, 800ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedLine line(Windowed());
        line.Submit(lb::frames::kReadStation, 1s, 0, false, 1);
        line.RunUntilSettled(1);
        ASSERT_EQ(line.settled.size(), 1U);
        const ArrivalTime missed = line.Time();
        EXPECT_EQ(missed, ArrivalTime(1s));
        EXPECT_TRUE(line.core.Holding());
        if (c.noiseAt)
            line.Bring(*c.noiseAt, {0xFF});
        line.Submit(lb::frames::kReadAll, 1s, 0, false, 2);
        EXPECT_EQ(line.sent.size(), 1U) << "held";
        line.RunFor(2s);
        ASSERT_EQ(line.sent.size(), 2U);
        EXPECT_EQ(line.sent[1].first - missed, c.nextSentAt);
    }
}

// A request submitted from within a settlement goes out at once, the line
// being free by then; and a caller that submits again on every failure of a
// line that refuses everything is answered in a loop, never in calls nested
// ever deeper.
TEST(MasterCore, SubmissionsFromSettlementsNeverNest)
{
    SimulatedLine line(Windowed());
    line.responder = [](const ByteFrame& request) { return std::vector<Arrival> {{10ms, lb::SlowUnitAnswer(request)}}; };
    line.onSettled = [&line](const SimulatedLine::Outcome& outcome) {
        if (outcome.tag == 1)
            line.Submit(lb::frames::kReadCh2, 1s, 0, false, 2);
        line.log.push_back("handled " + std::to_string(outcome.tag));
    };
    line.Submit(lb::frames::kReadCh1, 1s, 0, false, 1);
    line.RunUntilSettled(2);
    const std::vector<std::string> expected = {"sent " + lb::frames::kReadCh1, "settled 1", "sent " + lb::frames::kReadCh2,
                                               "handled 1", "settled 2", "handled 2"};
    EXPECT_EQ(line.log, expected);

    SimulatedLine refusing(Blocking());
    refusing.refuseSends = true;
    constexpr std::uint64_t kTries = 50000;
    refusing.onSettled = [&refusing](const SimulatedLine::Outcome& outcome) {
        if (outcome.tag < kTries)
            refusing.Submit(lb::frames::kReadCh1, 500ms, 0, false, outcome.tag + 1);
    };
    refusing.Submit(lb::frames::kReadCh1, 500ms, 0, false, 1);
    ASSERT_EQ(refusing.settled.size(), kTries);
    EXPECT_EQ(refusing.settled.back().tag, kTries);
    EXPECT_EQ(refusing.settled.back().exchange.status, ExchangeStatus::LineFailed);
}

// Closing the line settles every request as failed, in order, and leaves
// the one on the line owed for the next program; one submitted meanwhile
// goes out on the line opened next. A send the line refuses fails its
// request and those waiting behind it.
TEST(MasterCore, ClosingOrLosingTheLineSettlesEveryRequest)
{
    SimulatedLine line(Windowed());
    line.Submit(lb::frames::kReadCh1, 1s, 0, false, 1);
    line.Submit(lb::frames::kReadCh2, 1s, 0, false, 2);
    line.Submit(kReadCh3, 1s, 0, false, 3);
    line.onSettled = [&line](const SimulatedLine::Outcome& outcome) {
        if (outcome.tag == 3)
            line.Submit(lb::frames::kReadStation, 1s, 0, false, 4);
    };
    line.core.LineClosing(QStringLiteral("closed"));
    ASSERT_EQ(line.settled.size(), 3U);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(line.settled[k].tag, k + 1);
        EXPECT_EQ(line.settled[k].exchange.status, ExchangeStatus::LineFailed);
        EXPECT_EQ(line.settled[k].exchange.lineError, QStringLiteral("closed"));
    }
    ASSERT_EQ(line.core.Owed().size(), 1U);
    EXPECT_EQ(SimulatedLine::Hex(line.core.Owed().front().request), lb::frames::kReadCh1);
    EXPECT_EQ(line.sent.size(), 1U) << "nothing goes out on a closing line";
    line.onSettled = nullptr;
    line.core.LineOpened(false, std::nullopt);
    ASSERT_EQ(line.sent.size(), 2U);
    EXPECT_EQ(SimulatedLine::Hex(line.sent[1].second), lb::frames::kReadStation);

    SimulatedLine refused(Blocking());
    refused.refuseSends = true;
    refused.Submit(lb::frames::kReadCh1, 500ms, 1, false, 1);
    ASSERT_EQ(refused.settled.size(), 1U);
    EXPECT_EQ(refused.settled[0].exchange.status, ExchangeStatus::LineFailed);
    EXPECT_EQ(refused.settled[0].exchange.attempts, 1);
}

// On a line whose answers carry their request's number nothing is owed, so
// a request after a miss goes out as it is, with no read before it.
TEST(MasterCore, NumberedAnswersOweNothing)
{
    SimulatedLine line(Blocking());
    line.core.LineOpened(true, std::nullopt);
    line.Submit(lb::frames::kReadCh1, 500ms, 1, false, 1);
    line.RunUntilSettled(1);
    EXPECT_TRUE(line.core.Owed().empty());
    ASSERT_EQ(line.sent.size(), 2U);
    EXPECT_EQ(SimulatedLine::Hex(line.sent[1].second), lb::frames::kReadCh1) << "the retry, with no read before it";
}

// A wait in two moments, as a probe waits: by 30 ms an answer must have
// begun, by 60 ms it must be complete. Bytes that may begin one by the
// first hold the request to the second however quiet the line, where the
// overdue rule would end it at the silence; nothing by the first, or an
// answer only begun after it, ends the request there.
TEST(MasterCore, AnAnswerBegunInTimeIsWaitedForUntilItMustBeComplete)
{
    struct Case {
        const char* name;
        std::vector<Arrival> line;
        std::optional<std::uint16_t> value;
        microseconds settledAt;
    };
    const std::string kCh1Head = "01 03 02";
    const std::string kCh1Tail = "00 FA 38 07";
    const Case cases[] = {
        {"NothingComes", {}, std::nullopt, 30ms},
        {"BegunThenCompletedAfterAPause", {{25ms, Frame(kCh1Head)}, {55ms, Frame(kCh1Tail)}}, 250, 55ms},
        {"BegunNeverCompleted", {{25ms, Frame(kCh1Head)}}, std::nullopt, 60ms},
        {"CompletedTooLate", {{25ms, Frame(kCh1Head)}, {65ms, Frame(kCh1Tail)}}, std::nullopt, 60ms},
        {"BegunAfterTheFirstMoment", {{35ms, Frame(lb::frames::kCh1Is25)}}, std::nullopt, 30ms},
    };
    MasterPolicy probing;
    probing.waitFromLastBit = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedLine line(probing);
        line.responder = [&c](const ByteFrame&) { return c.line; };
        line.core.Submit({.frame = Frame(lb::frames::kReadCh1), .wait = 30ms, .complete = 60ms});
        line.RunUntilSettled(1);
        ASSERT_EQ(line.settled.size(), 1U);
        EXPECT_EQ(ValueOf(line.settled[0].exchange), c.value);
        EXPECT_EQ(line.settled[0].at, ArrivalTime(c.settledAt));
        EXPECT_EQ(line.sent.size(), 1U);
    }
}

} // namespace
