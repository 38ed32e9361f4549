/*
 * Runs an RtuMaster on a fake line with a fake clock and compares what each request came to with
 * shared expectations. The first suite plays a table row as one session: the arrivals are scripted
 * up front and one master takes the requests in turn, so what an earlier one left behind bears on
 * the later ones. The second works answers out from the request and delays them all alike, to show
 * that a late answer is not taken for another request's.
 */
#include "FakeLine.h"

#include "line/RtuMaster.h"
#include "protocol/FrameCodec.h"
#include "protocol/ReplyFields.h"
#include "support/LineBehaviours.h"
#include "ExchangeVerdict.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace lb = line_behaviours;

namespace {

using lb::Frame;
using lb::Seen;
using lb::ValueOf;
using lb::VerdictOf;

class LineBehaviour : public ::testing::TestWithParam<lb::Row> {
protected:
    FakeClock m_clock;
    // Built from m_clock, and members are initialised in declaration order, so the clock has to
    // stay declared first.
    FakeLine m_line {m_clock};
};

TEST_P(LineBehaviour, MasterGivesTheTablesVerdict)
{
    const lb::Row& row = GetParam();
    std::vector<std::vector<Arrival>> script;
    for (const lb::Step& step : row.steps) {
        std::vector<Arrival> arrivals;
        for (const lb::Bytes& bytes : step.line)
            arrivals.push_back({bytes.after, Frame(bytes.hex)});
        // A step on which nothing arrives still adds its empty list, so that entry k stays with
        // request k.
        script.push_back(arrivals);
    }
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    m_line.Script(script);
    // No retries here: a repeat would be one more write and upset the count at the end.
    RtuMaster master(m_line, m_clock, {lb::kDeadline, 0, EchoMode::Auto}, {});

    for (std::size_t k = 0; k < row.steps.size(); ++k) {
        const lb::Step& step = row.steps[k];
        SCOPED_TRACE("request " + std::to_string(k + 1) + ": " + step.request);
        const Seen seen = VerdictOf(master.Transact(Frame(step.request)));
        EXPECT_EQ(static_cast<int>(seen.verdict), static_cast<int>(step.verdict));
        EXPECT_EQ(seen.answer, step.answer);
        EXPECT_EQ(seen.value, step.value);
        EXPECT_EQ(ReplyFaultName(seen.noise), ReplyFaultName(step.noise));
    }
    EXPECT_EQ(m_line.Writes().size(), row.steps.size()) << "each request goes out once";
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LineBehaviour, ::testing::ValuesIn(lb::Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

class SlowUnit : public ::testing::TestWithParam<std::chrono::milliseconds> {
protected:
    FakeClock m_clock;
    FakeLine m_line {m_clock};
};

TEST_P(SlowUnit, TwoReadsOfOneShapeGetTheirOwnValueOrNone)
{
    const std::chrono::milliseconds delay = GetParam();
    m_line.SetResponder([delay](const ByteFrame& request, const LineSettings&) {
        const ByteFrame answer = lb::SlowUnitAnswer(request);
        // No answer means no arrival at all, not an arrival of zero bytes.
        return answer.empty() ? std::vector<Arrival> {} : std::vector<Arrival> {{delay, answer}};
    });
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    // As tk47m's defaults: 500 ms from the request's last bit, one retry.
    RtuMaster master(m_line, m_clock, {lb::kDeadline, 1, EchoMode::Auto}, {});
    // Strictly less: a delay equal to the deadline counts as a miss.
    const bool inTime = delay < lb::kDeadline;

    const Exchange ch1 = master.Transact(Frame(lb::frames::kReadCh1));
    const Exchange ch2 = master.Transact(Frame(lb::frames::kReadCh2));
    EXPECT_EQ(ValueOf(ch1), inTime ? std::optional<std::uint16_t>(250) : std::nullopt);
    EXPECT_EQ(ValueOf(ch2), inTime ? std::optional<std::uint16_t>(430) : std::nullopt) << "never CH1's 250";
    // Past the deadline CH2 is no answer: unsent behind a step read that
    // missed too, or sent and dropping the late answers that came meanwhile.
    if (!inTime) {
        EXPECT_TRUE(ch2.status == ExchangeStatus::NoReply || ch2.status == ExchangeStatus::BadReply);
    }

    // Waiting long enough, the master gets the line back in step, whatever
    // it owes and whatever comes late meanwhile, and then CH3's own value.
    const Exchange ch3 = master.Transact(Frame("01 03 00 2A 00 01 A5 C2"), 10s, 0);
    EXPECT_EQ(ValueOf(ch3), std::optional<std::uint16_t>(217));
    EXPECT_TRUE(master.Owed().empty());
}

// Named by delay, such as 500ms for 500, so a delay listed twice would clash.
INSTANTIATE_TEST_SUITE_P(Delays, SlowUnit, ::testing::ValuesIn(lb::kSlowUnitDelays),
                         [](const auto& info) { return std::to_string(info.param.count()) + "ms"; });

} // namespace
