// The real window against tk47m-sim on a pty, clicked where the layout puts
// each control: an adapter that echoes every request, a second click while
// the first reply is still on its way, station numbers that no request could
// reach, and read-alls on a line shared by several transmitters.
#include "ConsoleOnPty.h"
#include "ModbusText.h"

#include "protocol/ReplyCheck.h"
#include "support/QtDriving.h"

#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

const QString kSent = QStringLiteral("发送: ");
const QString kReceived = QStringLiteral("接收: ");
const QString kTaken = QStringLiteral("rx ");

class EchoAndTimingOnPty : public ConsoleOnPty {
protected:
    // StartOpenOnSimulator, with every judgement of a received frame kept.
    ::testing::AssertionResult StartJudged(const QStringList& flags)
    {
        if (auto started = StartOpenOnSimulator(flags); !started)
            return started;
        QObject::connect(m_window.get(), &frmMain::ReplyJudged, m_window.get(),
                         [this](const ReplyCheck& check) { m_judged.push_back(check.fault); });
        return ::testing::AssertionSuccess();
    }

    // The line the monitor logged after the last line equal to header.
    QString LoggedAfter(const QString& header) const
    {
        const QStringList lines = MonitorLines();
        const qsizetype at = lines.lastIndexOf(header);
        return at >= 0 && at + 1 < lines.size() ? lines[at + 1] : QStringLiteral("<nothing after %1>").arg(header);
    }

    // The message boxes shown since the last call; each is a test's to check.
    std::vector<QString> TakeMessages()
    {
        std::vector<QString> texts;
        for (const Message& message : m_messages)
            texts.push_back(message.text);
        m_messages.clear();
        return texts;
    }

    std::vector<ReplyFault> m_judged;
};

// With B 3950, 5 kOhm reads 41.46 degC: no value an echo decoded as a reply
// could give.
const QStringList kCh1At5k {"--res", "1=5000"};

TEST_F(EchoAndTimingOnPty, WithAnEchoingAdapterReadCh1ShowsTheDevicesValue)
{
    ASSERT_TRUE(StartJudged(QStringList {"--echo"} + kCh1At5k));
    ASSERT_TRUE(Exchange("Command8"));
    EXPECT_EQ(Shown("CH1"), QStringLiteral("41.5"));
    // The reply alone is logged, without the echo in front of it.
    EXPECT_EQ(LoggedAfter(kReceived), WithModbusCrc("01 03 02 01 9F"));
    EXPECT_EQ(m_judged, std::vector<ReplyFault>{ReplyFault::None});
}

// On a real port the answer is handed over as the port says it came: the
// window's answer poll, for libraries that cannot say, never runs.
TEST_F(EchoAndTimingOnPty, AnswersAreTakenAsThePortSaysTheyCameWithoutTheAnswerPoll)
{
    ASSERT_TRUE(StartJudged(QStringList {"--echo"} + kCh1At5k));
    auto* answerPoll = Control<QTimer>("AnswerPoll");
    int polls = 0;
    QObject::connect(answerPoll, &QTimer::timeout, answerPoll, [&polls] { ++polls; });
    ASSERT_TRUE(Exchange("Command8"));
    EXPECT_EQ(Shown("CH1"), QStringLiteral("41.5"));
    ASSERT_TRUE(Exchange("Command12"));
    EXPECT_EQ(Shown("CH1"), QStringLiteral("41.5"));
    EXPECT_EQ(polls, 0);
    EXPECT_FALSE(answerPoll->isActive());
    EXPECT_EQ(m_judged, (std::vector<ReplyFault>{ReplyFault::None, ReplyFault::None}));
}

TEST_F(EchoAndTimingOnPty, WithAnEchoingAdapterAndASilentDeviceReadCh1ShowsNothing)
{
    ASSERT_TRUE(StartJudged(QStringList {"--echo", "--no-reply"} + kCh1At5k));
    ASSERT_TRUE(ClickAt("Command8"));
    ASSERT_TRUE(WaitFor([this] { return !m_judged.empty(); }, kReplyBoundMs)) << Trace();
    EXPECT_EQ(m_judged, std::vector<ReplyFault>{ReplyFault::EchoOnly});
    EXPECT_EQ(Shown("CH1"), QStringLiteral(" "));
    EXPECT_EQ(MonitorCount(kReceived), 0) << Trace();
}

// ---------------------------------------------------------------------------
// A second read clicked while the first reply is on its way.

struct Gap {
    const char* name;
    int ms;
    bool echo;
};

void PrintTo(const Gap& row, std::ostream* out)
{
    *out << row.name;
}

const Gap kGaps[] = {
    {"Apart50ms", 50, false},          {"Apart100ms", 100, false},         {"Apart250ms", 250, false},
    {"Apart450ms", 450, false},        {"Apart100msWithEcho", 100, true}, {"Apart450msWithEcho", 450, true},
};

class TwoReadsOnPty : public EchoAndTimingOnPty, public ::testing::WithParamInterface<Gap> {};

TEST_P(TwoReadsOnPty, BothFillTheirBoxes)
{
    const Gap& row = GetParam();
    QStringList flags {"--res", "2=5000"};
    if (row.echo)
        flags << QStringLiteral("--echo");
    ASSERT_TRUE(StartJudged(flags));

    ASSERT_TRUE(ClickAt("Command8"));
    // Whatever the gap comes to on a loaded machine, each reply must land in
    // its own box: the wait only sets the scene.
    QTest::qWait(row.ms);
    ASSERT_TRUE(ClickAt("Command9"));
    EXPECT_TRUE(WaitFor([this] { return MonitorCount(kReceived) == 2; }, kReplyBoundMs)) << Trace();
    EXPECT_EQ(Shown("CH1"), QStringLiteral("25"));
    EXPECT_EQ(Shown("CH2"), QStringLiteral("41.5"));
    EXPECT_EQ(m_judged, (std::vector<ReplyFault>{ReplyFault::None, ReplyFault::None})) << Trace();
}

INSTANTIATE_TEST_SUITE_P(Gaps, TwoReadsOnPty, ::testing::ValuesIn(kGaps),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Station numbers.

TEST_F(EchoAndTimingOnPty, Slaveaddr256SendsNothingAndSaysWhy)
{
    ASSERT_TRUE(StartOpenOnSimulator({}));
    Type("Slaveaddr", QStringLiteral("256"));
    ASSERT_TRUE(ClickAt("Command8"));
    EXPECT_EQ(TakeMessages(), std::vector<QString>{QStringLiteral("站地址必须是0到247之间的整数!")});
    EXPECT_EQ(MonitorCount(kSent), 0);

    // The next request that is sent is the first the device takes.
    Type("Slaveaddr", QStringLiteral("1"));
    ASSERT_TRUE(Exchange("Command8"));
    EXPECT_EQ(Device().LogLines(kTaken), QStringList {kTaken + WithModbusCrc("01 03 00 28 00 01")}) << Trace();
}

TEST_F(EchoAndTimingOnPty, StationWritesThatWouldStrandTheDeviceSendNothing)
{
    ASSERT_TRUE(StartOpenOnSimulator({}));
    for (const char* station : {"65536", "0", "-1"}) {
        SCOPED_TRACE(station);
        Type("fhGPRSaddr", QString::fromUtf8(station));
        ASSERT_TRUE(ClickAt("Command21"));
        EXPECT_EQ(TakeMessages(), std::vector<QString>{QStringLiteral("设置的站地址必须是1到247之间的整数!")});
    }
    EXPECT_EQ(MonitorCount(kSent), 0);

    ASSERT_TRUE(Exchange("Command20"));
    EXPECT_EQ(Shown("fhGPRSaddr"), QStringLiteral("1"));
    EXPECT_EQ(Device().LogLines(kTaken), QStringList {kTaken + WithModbusCrc("01 03 00 01 00 01")}) << Trace();
}

TEST_F(EchoAndTimingOnPty, ReadAllsOfOffsetsAndBValuesAskTheStationInSlaveaddr)
{
    // Three transmitters on one line: a read-all to station 0 would have all
    // of them answer at once.
    ASSERT_TRUE(StartOpenOnSimulator({"--station", "1,2,5"}));
    Type("Slaveaddr", QStringLiteral("5"));
    const struct {
        const char* button;
        const char* request;
        const char* box;
        const char* shown;
    } reads[] = {
        {"Command22", "05 03 01 F4 00 08", "just8", "0"},
        {"Command54", "05 03 02 58 00 08", "Array_type_CH8", "3950"},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.button);
        Type(read.box, QStringLiteral("7"));
        ASSERT_TRUE(Exchange(read.button));
        EXPECT_EQ(Device().LogLines(kTaken).last(), kTaken + WithModbusCrc(QString::fromUtf8(read.request)));
        EXPECT_TRUE(LoggedAfter(kReceived).startsWith(QStringLiteral("05 03 10 "))) << Trace();
        EXPECT_EQ(Shown(read.box), QString::fromUtf8(read.shown));
    }
}

} // namespace
