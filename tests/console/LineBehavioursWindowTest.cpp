// The table of line behaviours that tk47m's master is run against, run
// against the window on the fake backend: the same bytes at the same times
// must get the same verdict from both.
#include "DrivenLine.h"

#include "console/LineDiagnostics.h"
#include "protocol/ReplyFields.h"
#include "support/LineBehaviours.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace lb = line_behaviours;

namespace {

using lb::Frame;

// The window waits its own deadline of a second where the table's master
// waits kDeadline: bytes the table times past that deadline come as far past
// the window's, so each falls on the same side of it for both.
std::uint32_t OnWindowTime(std::chrono::milliseconds after)
{
    const auto shifted = after < lb::kDeadline ? after : after - lb::kDeadline + frmMain::kAnswerDeadline;
    return static_cast<std::uint32_t>(shifted.count());
}

struct Seen {
    lb::Verdict verdict = lb::Verdict::NoReply;
    std::string answer;
    std::uint16_t value = 0;
    ReplyFault noise = ReplyFault::Empty;
};

class WindowLineBehaviour : public DrivenLine, public ::testing::WithParamInterface<lb::Row> {
protected:
    // What the window made of one request, in the table's terms: the answer
    // it judged, or the last frame it dropped as no answer to it (late
    // answers to the request before, echoes and frames with nothing asked
    // are not this request's noise).
    Seen VerdictOf(const std::vector<ReplyCheck>& judged, bool copyOnly)
    {
        Seen seen;
        for (const ReplyCheck& check : judged) {
            if (check.IsAnswer()) {
                seen.answer = BytesToHexText(check.reply);
                if (check.exception) {
                    seen.verdict = lb::Verdict::Exception;
                    seen.value = check.exceptionCode;
                } else {
                    seen.verdict = copyOnly ? lb::Verdict::CopyOnly : lb::Verdict::Value;
                    const bool read = check.reply.size() > 1 && check.reply[1] == 0x03;
                    seen.value = ReplyWord(check.reply, read ? RegisterPos(0) : 4).value_or(0);
                }
                return seen;
            }
            if (check.fault != ReplyFault::Late && check.fault != ReplyFault::Unrequested &&
                check.fault != ReplyFault::EchoOnly)
                seen.noise = check.fault;
        }
        return seen;
    }
};

TEST_P(WindowLineBehaviour, WindowGivesTheTablesVerdict)
{
    const lb::Row& row = GetParam();
    StartDriven({}, true);
    std::size_t current = 0;
    fake.SetWriteHook([this, &row, &current](std::int32_t, const ByteFrame&) {
        for (const lb::Bytes& bytes : row.steps[current].line)
            m_due.push_back({Now() + OnWindowTime(bytes.after), Frame(bytes.hex)});
    });
    std::vector<ReplyCheck> judged;
    QObject::connect(window.get(), &frmMain::ReplyJudged, window.get(),
                     [&judged](const ReplyCheck& check) { judged.push_back(check); });

    for (current = 0; current < row.steps.size(); ++current) {
        const lb::Step& step = row.steps[current];
        judged.clear();
        const qsizetype linesBefore = Monitor().count(u'\n');
        // As a click does: the kind, then the request's frame.
        window->SetPendingKind(RequestKind::Write);
        window->SendFrame(Frame(step.request));
        ASSERT_EQ(fake.Written().size(), current + 1) << "step " << current << " goes out at once";
        for (int ms = 0; ms < 5000 && (window->RequestOutstanding() || Timer("LineGuard")->isActive()); ++ms)
            Run(1);
        Run(400); // late bytes of this step are judged before the next goes out
        ASSERT_FALSE(window->RequestOutstanding());

        // The advanced view says when an answer could not be told from an echo.
        const bool copyOnly =
            !Monitor().split(u'\n').mid(linesBefore).filter(QStringLiteral("应答与回显无法区分")).isEmpty();
        const Seen seen = VerdictOf(judged, copyOnly);
        EXPECT_EQ(seen.verdict, step.verdict) << "step " << current << "\n" << Monitor().toStdString();
        EXPECT_EQ(seen.answer, step.answer) << "step " << current;
        EXPECT_EQ(seen.value, step.value) << "step " << current;
        if (step.verdict == lb::Verdict::NoReply) {
            EXPECT_EQ(ReplyFaultName(seen.noise), ReplyFaultName(step.noise)) << "step " << current;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowLineBehaviour, ::testing::ValuesIn(lb::Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

class WindowSlowUnit : public DrivenLine, public ::testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(WindowSlowUnit, TwoClicksOfOneShapeShowTheirOwnValuesOrNone)
{
    const auto delay = static_cast<std::uint32_t>(GetParam().count());
    StartDriven({0, false, true}, true);
    fake.SetWriteHook([this, delay](std::int32_t, const ByteFrame& request) {
        m_sentAt.push_back(Now());
        if (const ByteFrame answer = lb::SlowUnitAnswer(request); !answer.empty())
            m_due.push_back({Now() + delay, answer});
    });
    Click("Command8"); // 读取CH1
    Run(100);
    Click("Command9"); // 读取CH2, a tenth of a second later: the same shape
    Run(3 * delay + 4000);
    ASSERT_FALSE(window->RequestOutstanding());
    ASSERT_EQ(window->QueuedRequests(), 0u);

    // Within the window's second every answer is its request's; past it
    // none shows, and CH1's 25 never shows in CH2.
    const bool inTime = GetParam() < frmMain::kAnswerDeadline;
    EXPECT_EQ(Box("CH1")->text(), inTime ? QStringLiteral("25") : QStringLiteral(" "));
    EXPECT_EQ(Box("CH2")->text(), inTime ? QStringLiteral("43") : QStringLiteral(" ")) << Monitor().toStdString();
    const QStringList lines = Monitor().split(u'\n');
    // CH2 is due once the line has been quiet half a second after CH1's
    // deadline. Has CH1's late answer come by then, it settled CH1 and CH2
    // goes out; has it not, a read of another shape goes first, whose own
    // answer misses its deadline too, and CH2 never goes out.
    const bool stepped = GetParam() > frmMain::kAnswerDeadline + frmMain::kLineGuard;
    if (stepped) {
        // The read that went to bring the line back in step is in the
        // monitor like every frame, and the advanced view says why.
        EXPECT_EQ(lines.count(StepReadLine()), 1) << Monitor().toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("01 03 00 28 00 03 85 C3"))) << Monitor().toStdString();
        EXPECT_EQ(lines.count(OutOfStepLine()), 1) << Monitor().toStdString();
    } else {
        EXPECT_EQ(lines.count(StepReadLine()), 0) << Monitor().toStdString();
    }
    EXPECT_EQ(m_sentAt.size(), 2u) << "CH1, then CH2 or the read that went for it";
}

INSTANTIATE_TEST_SUITE_P(Delays, WindowSlowUnit, ::testing::ValuesIn(lb::kSlowUnitDelays),
                         [](const auto& info) { return std::to_string(info.param.count()) + "ms"; });

} // namespace
