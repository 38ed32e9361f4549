// One request on the line at a time, in driven time: a slow unit's answer
// lands in the boxes of the request it answers, an answer after the deadline
// is never shown, and the advanced view says what became of every frame.
#include "DrivenLine.h"

#include <QPushButton>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

QStringList Lines(const QString& monitor)
{
    return monitor.split('\n', Qt::SkipEmptyParts);
}

struct SlowUnit {
    const char* name;
    std::uint32_t latencyMs;
    bool echo;
    std::uint32_t secondClickMs; // after the first click
    const char* ch1;             // shown at the end
    const char* ch2;
    int noReply;                 // "无应答" lines
    int late;                    // answers dropped as late
};

void PrintTo(const SlowUnit& row, std::ostream* out)
{
    *out << row.name;
}

const SlowUnit kSlowUnits[] = {
    {"Answers600msLate", 600, false, 100, "25.3", "25.6", 0, 0},
    {"Answers600msLateOnAnEchoingLine", 600, true, 100, "25.3", "25.6", 0, 0},
    {"Answers800msLateSecondClickJustBefore", 800, false, 790, "25.3", "25.6", 0, 0},
    // Past the deadline every answer is late: none may show, least of all in
    // the next request's box.
    {"Answers1200msLate", 1200, false, 100, " ", " ", 2, 2},
    {"Answers1200msLateOnAnEchoingLine", 1200, true, 100, " ", " ", 2, 2},
};

class SlowUnits : public DrivenLine, public ::testing::WithParamInterface<SlowUnit> {};

TEST_P(SlowUnits, EachAnswerLandsInItsOwnBoxOrNowhere)
{
    const SlowUnit& row = GetParam();
    StartDriven({row.latencyMs, row.echo, false}, true);
    Click("Command8"); // CH1
    Run(row.secondClickMs);
    Click("Command9"); // CH2, while CH1's answer is still due
    EXPECT_EQ(fake.Written().size(), 1u) << "the second request waits its turn";
    Run(6000);

    EXPECT_EQ(Box("CH1")->text(), QString::fromUtf8(row.ch1));
    EXPECT_EQ(Box("CH2")->text(), QString::fromUtf8(row.ch2));
    const QStringList lines = Lines(Monitor());
    EXPECT_EQ(lines.count(QStringLiteral("无应答")), row.noReply) << Monitor().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("丢弃(迟到应答)")).size(), row.late) << Monitor().toStdString();
    ASSERT_EQ(m_sentAt.size(), 2u);
    if (row.noReply > 0) {
        // After a missed answer the line settles: the late answer came at
        // 1200 ms, and the next request half a second after it.
        EXPECT_GE(m_sentAt[1] - m_sentAt[0], row.latencyMs + 500);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, SlowUnits, ::testing::ValuesIn(kSlowUnits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrivenLine, ClicksGoOutInClickOrderEachAfterTheAnswerBefore)
{
    StartDriven({30, false, false}, false);
    Click("Command8");
    Click("Command9");
    Click("Command8");
    EXPECT_EQ(window->QueuedRequests(), 2u);
    Run(500);
    ASSERT_EQ(fake.Written().size(), 3u);
    EXPECT_EQ(BytesToHexText(fake.Written()[0]), "01 03 00 28 00 01 04 02");
    EXPECT_EQ(BytesToHexText(fake.Written()[1]), BytesToHexText(WithCrc("01 03 00 29 00 01")));
    EXPECT_EQ(BytesToHexText(fake.Written()[2]), "01 03 00 28 00 01 04 02");
    for (std::size_t i = 1; i < m_sentAt.size(); ++i)
        EXPECT_GE(m_sentAt[i] - m_sentAt[i - 1], 30u) << "request " << i << " went out before its turn";
    EXPECT_EQ(Monitor().count(QStringLiteral("接收: ")), 3);
}

TEST_F(DrivenLine, AFirstWriteOnAnEchoingLineWithASilentUnitIsNotTakenForAnAnswerUnawares)
{
    StartDriven({20, true, true}, true);
    Box("just1")->setText(QStringLiteral("1.5"));
    Click("Command3");
    Run(900);
    const QString before = Monitor();
    EXPECT_FALSE(before.contains(QStringLiteral("接收: "))) << "one copy may be the echo alone";
    Run(200);
    const QStringList lines = Lines(Monitor());
    const QString copy = QString::fromStdString(BytesToHexText(WithCrc("01 06 01 F4 00 96")));
    // The copy is what came back; the advanced view says what it cannot tell.
    EXPECT_TRUE(lines.contains(QStringLiteral("应答与回显无法区分: ") + copy)) << Monitor().toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("无应答")), 0);
}

TEST_F(DrivenLine, OnceTheLineIsKnownToEchoAWriteWithASilentUnitIsUnanswered)
{
    StartDriven({20, true, true}, true);
    Click("Command8");
    Run(1600);
    ASSERT_EQ(Lines(Monitor()).count(QStringLiteral("无应答")), 1) << "the read's echo taught the window";
    Box("just1")->setText(QStringLiteral("1.5"));
    Click("Command3");
    Run(1600);
    const QStringList lines = Lines(Monitor());
    EXPECT_EQ(lines.count(QStringLiteral("无应答")), 2) << Monitor().toStdString();
    EXPECT_EQ(Monitor().count(QStringLiteral("接收: ")), 0);
}

TEST_F(DrivenLine, AFrameWithNothingAskedIsNamedAndDropped)
{
    StartDriven({20, false, false}, true);
    const QString ch1 = Box("CH1")->text();
    fake.Feed(WithCrc("01 03 02 00 FD"));
    Run(600);
    EXPECT_TRUE(Lines(Monitor()).contains(QStringLiteral("丢弃(无请求时收到): 01 03 02 00 FD 79 C5")))
        << Monitor().toStdString();
    EXPECT_EQ(Box("CH1")->text(), ch1);
}

TEST_F(DrivenLine, APulledAdapterDuringAWaitIsNoUnansweredRequest)
{
    StartDriven({20, false, true}, true);
    Click("Command8");
    Click("Command9");
    Run(100);
    fake.Unplug(1);
    Run(3000);
    const QStringList lines = Lines(Monitor());
    EXPECT_TRUE(lines.contains(QStringLiteral("串口已断开: COM1")));
    EXPECT_EQ(lines.count(QStringLiteral("无应答")), 0) << Monitor().toStdString();
    EXPECT_EQ(fake.Written().size(), 1u) << "the queued request goes nowhere";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("串口已断开!"));
}

TEST_F(DrivenLine, AnAnswerIsTakenWithinAFewMillisecondsOfItsLastByte)
{
    StartDriven({16, false, false}, false);
    Click("Command8");
    // The answer is all there at 16 ms; the answer poll takes it by 18 ms,
    // well before the 50 ms poll or any silence.
    Run(18);
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
}

// Requests of other parts of the console (a trend) share the line with the
// operator's clicks.
TEST_F(DrivenLine, ASubmittedRequestGetsItsAnswerAndLeavesTheMonitorAndTheBoxesAlone)
{
    StartDriven({20, false, false}, true);
    const QString before = Monitor();
    const QString ch1 = Box("CH1")->text();
    std::vector<Exchange> answers;
    ASSERT_TRUE(window->SubmitRequest(WithCrc("01 03 00 28 00 01"),
                                      [&answers](const Exchange& e) { answers.push_back(e); }, true));
    Run(100);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].status, ExchangeStatus::Answer);
    EXPECT_EQ(BytesToHexText(answers[0].answer.reply), BytesToHexText(WithCrc("01 03 02 00 FD")));
    EXPECT_EQ(Monitor(), before);
    EXPECT_EQ(Box("CH1")->text(), ch1);
}

TEST_F(DrivenLine, AClickGoesAheadOfSubmittedRequestsThatWait)
{
    StartDriven({30, false, false}, false);
    int settled = 0;
    const auto count = [&settled](const Exchange&) { ++settled; };
    ASSERT_TRUE(window->SubmitRequest(WithCrc("01 03 00 29 00 01"), count, true));
    ASSERT_TRUE(window->SubmitRequest(WithCrc("01 03 00 29 00 01"), count, true));
    ASSERT_TRUE(window->SubmitRequest(WithCrc("01 03 00 29 00 01"), count, true));
    Click("Command8");
    Run(1000);
    ASSERT_EQ(fake.Written().size(), 4u);
    // Behind the one exchange on the line when it was clicked, not the others.
    EXPECT_EQ(BytesToHexText(fake.Written()[1]), "01 03 00 28 00 01 04 02");
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_EQ(settled, 3);
    EXPECT_EQ(Monitor().count(QStringLiteral("发送: ")), 1) << "only the click is logged";
}

TEST_F(DrivenLine, ASubmittedRequestHearsOfAMissedAnswerAndOfAClosedLine)
{
    StartDriven({20, false, true}, true);
    // Unanswered and closed are told apart: a closed line is no silence.
    std::vector<ExchangeStatus> answered;
    const auto note = [&answered](const Exchange& e) { answered.push_back(e.status); };
    ASSERT_TRUE(window->SubmitRequest(WithCrc("01 03 00 28 00 01"), note, true));
    Run(1100);
    EXPECT_EQ(answered, std::vector<ExchangeStatus>{ExchangeStatus::NoReply});
    EXPECT_EQ(Lines(Monitor()).count(QStringLiteral("无应答")), 0) << "a quiet request says nothing";

    ASSERT_TRUE(window->SubmitRequest(WithCrc("01 03 00 28 00 01"), note, true));
    ASSERT_TRUE(window->SubmitRequest(WithCrc("01 03 00 28 00 01"), note, true));
    Click("cmdClosePort");
    EXPECT_EQ(answered, (std::vector<ExchangeStatus>{ExchangeStatus::NoReply, ExchangeStatus::LineFailed,
                                                     ExchangeStatus::LineFailed}));
    EXPECT_FALSE(window->SubmitRequest(WithCrc("01 03 00 28 00 01"), note, true)) << "nothing goes out on a closed port";
}

} // namespace
