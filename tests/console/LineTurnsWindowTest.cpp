// One request on the line at a time, in driven time: a slow unit's answer
// lands in the boxes of the request it answers, an answer after the deadline
// is never shown, and the advanced view says what became of every frame.
#include "WindowFixture.h"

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

// A transmitter at station 1 over the fake line, and a clock that moves 1 ms
// at a time, running each of the window's timers when it is due: the 50 ms
// poll, the answer poll, Timer1 after a silence, the answer deadline from
// each send and the quiet spell after a missed answer.
class DrivenLine : public WindowFixture {
protected:
    struct Unit {
        std::uint32_t latencyMs = 20; // from a request to its whole answer
        bool echo = false;            // the adapter hands back every request
        bool silent = false;          // nothing but the echo comes back
    };

    void StartDriven(Unit unit, bool advanced)
    {
        StartOpen();
        window->SetAdvancedView(advanced);
        Box("Slaveaddr")->setText(QStringLiteral("1"));
        fake.SetWriteHook([this, unit](std::int32_t, const ByteFrame& request) {
            const std::uint32_t now = ticks.GetTickCount();
            m_sentAt.push_back(now);
            if (unit.echo)
                m_due.push_back({now, request});
            if (unit.silent || request.size() < 4)
                return;
            const ByteFrame answer = request[1] == 0x06        ? request
                                     : request.at(3) == 0x28 ? WithCrc("01 03 02 00 FD")
                                                              : WithCrc("01 03 02 01 00");
            m_due.push_back({now + unit.latencyMs, answer});
        });
        QObject::connect(&window->Comm(), &cComm::OnComm, window.get(), [this] { m_timer1Due = Now() + 300; });
        QObject::connect(&window->Comm(), &cComm::OnSend, window.get(), [this] { m_deadlineDue = Now() + 1000; });
        QObject::connect(&window->Comm(), &cComm::OnReceived, window.get(), [this] { GuardRestarted(); });
    }

    std::uint32_t Now() { return ticks.GetTickCount(); }

    void GuardRestarted()
    {
        if (Timer("LineGuard")->isActive())
            m_guardDue = Now() + 500;
    }

    void Run(std::uint32_t ms)
    {
        for (std::uint32_t i = 0; i < ms; ++i) {
            ticks.Advance(1);
            const std::uint32_t now = Now();
            for (auto due = m_due.begin(); due != m_due.end();) {
                if (due->at <= now) {
                    fake.Feed(due->bytes);
                    due = m_due.erase(due);
                } else {
                    ++due;
                }
            }
            if (now % 50 == 0)
                FireTimer(Timer("timerPCComm"));
            if (now % 2 == 0 && Timer("AnswerPoll")->isActive())
                FireTimer(Timer("AnswerPoll"));
            if (Timer("Timer1")->isActive() && now >= m_timer1Due)
                FireTimer(Timer("Timer1"));
            if (Timer("ReplyDeadline")->isActive() && now >= m_deadlineDue) {
                FireTimer(Timer("ReplyDeadline"));
                GuardRestarted();
            }
            if (Timer("LineGuard")->isActive() && now >= m_guardDue)
                FireTimer(Timer("LineGuard"));
        }
    }

    struct Due {
        std::uint32_t at;
        ByteFrame bytes;
    };
    std::vector<Due> m_due;
    std::vector<std::uint32_t> m_sentAt;
    std::uint32_t m_timer1Due = 0;
    std::uint32_t m_deadlineDue = 0;
    std::uint32_t m_guardDue = 0;
};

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

} // namespace
