#include "FakeLine.h"

#include "line/RtuMaster.h"
#include "serial/WireTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// 9600 8N1: a character is 10 bits, 1041.7 us.
constexpr auto kRequestWire = 8334us; // 8 characters, rounded up
constexpr auto kTimeout = 100ms;
constexpr auto kDeadline = kRequestWire + kTimeout; // of a request that gets no answer

const char* const kRead = "01 03 00 28 00 01";
const char* const kReadReply = "01 03 02 00 FD";
const char* const kWrite = "01 06 01 F4 00 32";

struct MasterCase {
    const char* name;
    const char* request;
    EchoMode echo;
    int retries;
    std::vector<std::vector<Arrival>> responses; // one list per attempt
    ExchangeStatus status;
    const char* reply; // without CRC; nullptr: none expected
    int attempts;
    std::chrono::microseconds elapsed;
    std::optional<bool> echoesAfter;
};

void PrintTo(const MasterCase& c, std::ostream* os)
{
    *os << c.name;
}

ByteFrame Joined(const ByteFrame& a, const ByteFrame& b)
{
    ByteFrame joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

ByteFrame Spoilt(ByteFrame frame)
{
    frame.back() ^= 0xFF;
    return frame;
}

ByteFrame Half(const ByteFrame& frame, bool first)
{
    const auto middle = frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2);
    return first ? ByteFrame(frame.begin(), middle) : ByteFrame(middle, frame.end());
}

const MasterCase kCases[] = {
    {"ReplyTakenTheMomentItIsComplete", kRead, EchoMode::Auto, 1, {{{12ms, Frame(kReadReply)}}},
     ExchangeStatus::Answer, kReadReply, 1, 12ms, false},
    {"ReplyInTwoBurstsWithinTheSilence", kRead, EchoMode::Auto, 1,
     {{{12ms, Half(Frame(kReadReply), true)}, {27ms, Half(Frame(kReadReply), false)}}},
     ExchangeStatus::Answer, kReadReply, 1, 27ms, false},
    {"NoReplyWaitsOutEachAttemptExactly", kRead, EchoMode::Auto, 2, {}, ExchangeStatus::NoReply, nullptr, 3,
     3 * kDeadline, std::nullopt},
    // A spoilt frame is no answer; the real one may still come until the deadline.
    {"SpoiltReplyIsAskedAgain", kRead, EchoMode::Auto, 1,
     {{{12ms, Spoilt(Frame(kReadReply))}}, {{12ms, Frame(kReadReply)}}}, ExchangeStatus::Answer, kReadReply, 2,
     kDeadline + 12ms, false},
    {"SpoiltReplyOnEveryAttempt", kRead, EchoMode::Auto, 1,
     {{{12ms, Spoilt(Frame(kReadReply))}}, {{12ms, Spoilt(Frame(kReadReply))}}}, ExchangeStatus::BadReply, nullptr,
     2, 2 * kDeadline, std::nullopt},
    {"OtherStationIsNoAnswer", kRead, EchoMode::Auto, 0, {{{12ms, Frame("02 03 02 00 FD")}}},
     ExchangeStatus::BadReply, nullptr, 1, kDeadline, std::nullopt},
    {"ExceptionIsAnAnswerAndNotRetried", kRead, EchoMode::Auto, 3, {{{12ms, Frame("01 83 02")}}},
     ExchangeStatus::Exception, "01 83 02", 1, 12ms, false},
    {"NoiseAheadOfTheReplyIsDropped", kRead, EchoMode::Auto, 0,
     {{{12ms, Joined(ByteFrame {0xFF, 0x00}, Frame(kReadReply))}}}, ExchangeStatus::Answer, kReadReply, 1, 12ms,
     std::nullopt},
    {"StationZeroIsAnsweredUnderTheUnitsAddress", "00 03 00 01 00 01", EchoMode::Auto, 0,
     {{{12ms, Frame("05 03 02 00 05")}}}, ExchangeStatus::Answer, "05 03 02 00 05", 1, 12ms, false},
    {"EchoJoinedToTheReply", kRead, EchoMode::Auto, 0, {{{14ms, Joined(Frame(kRead), Frame(kReadReply))}}},
     ExchangeStatus::Answer, kReadReply, 1, 14ms, true},
    {"EchoAloneThenTheReply", kRead, EchoMode::Auto, 0, {{{9ms, Frame(kRead)}, {40ms, Frame(kReadReply)}}},
     ExchangeStatus::Answer, kReadReply, 1, 40ms, true},
    {"EchoButNoReply", kRead, EchoMode::Auto, 0, {{{9ms, Frame(kRead)}}}, ExchangeStatus::NoReply, nullptr, 1,
     kDeadline, true},
    {"WriteCopyIsTheAnswerOnALineWithoutEcho", kWrite, EchoMode::Off, 0, {{{12ms, Frame(kWrite)}}},
     ExchangeStatus::Answer, kWrite, 1, 12ms, false},
    {"WriteCopyIsTheEchoOnAnEchoingLine", kWrite, EchoMode::On, 0, {{{9ms, Frame(kWrite)}, {30ms, Frame(kWrite)}}},
     ExchangeStatus::Answer, kWrite, 1, 30ms, true},
    {"WriteEchoWithoutAnswerOnAnEchoingLine", kWrite, EchoMode::On, 0, {{{9ms, Frame(kWrite)}}},
     ExchangeStatus::NoReply, nullptr, 1, kDeadline, true},
    // Answer or echo: the caller reads the register back to tell.
    {"WriteCopyOnAnUnknownLineWaitsForASecond", kWrite, EchoMode::Auto, 0, {{{12ms, Frame(kWrite)}}},
     ExchangeStatus::CopyOnly, kWrite, 1, kDeadline, std::nullopt},
    {"WriteIsNeverSentTwiceByTheMaster", kWrite, EchoMode::Off, 3, {}, ExchangeStatus::NoReply, nullptr, 1, kDeadline,
     false},
    {"WriteTwoCopiesOnAnUnknownLineTeachEcho", kWrite, EchoMode::Auto, 0, {{{9ms, Frame(kWrite)}, {30ms, Frame(kWrite)}}},
     ExchangeStatus::Answer, kWrite, 1, 30ms, true},
    {"WriteMultipleAnswerIsNeverACopy", "01 10 01 F4 00 02 04 00 32 00 64", EchoMode::Auto, 0,
     {{{12ms, Frame("01 10 01 F4 00 02 04 00 32 00 64")}, {40ms, Frame("01 10 01 F4 00 02")}}},
     ExchangeStatus::Answer, "01 10 01 F4 00 02", 1, 40ms, true},
};

class MasterExchange : public ::testing::TestWithParam<MasterCase> {
protected:
    FakeClock m_clock;
    FakeLine m_line {m_clock};
};

TEST_P(MasterExchange, FramesChecksAndTimesTheReply)
{
    const MasterCase& c = GetParam();
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    m_line.Script(c.responses);
    RtuMaster master(m_line, m_clock, {kTimeout, c.retries, c.echo}, {});

    const Exchange exchange = master.Transact(Frame(c.request));

    EXPECT_EQ(exchange.status, c.status);
    if (c.reply != nullptr) {
        EXPECT_EQ(Hex(exchange.reply), Hex(Frame(c.reply)));
    }
    EXPECT_EQ(exchange.attempts, c.attempts);
    EXPECT_EQ(m_line.Writes().size(), static_cast<std::size_t>(c.attempts)) << "one request per attempt";
    EXPECT_EQ(m_clock.Elapsed(), c.elapsed);
    EXPECT_EQ(master.LineEchoes(), c.echoesAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, MasterExchange, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Master : public ::testing::Test {
protected:
    FakeClock m_clock;
    FakeLine m_line {m_clock};
};

TEST_F(Master, LearntEchoTellsTheNextWritesCopyFromItsAnswer)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    m_line.Script({{{9ms, Frame(kRead)}, {20ms, Frame(kReadReply)}}, {{9ms, Frame(kWrite)}, {20ms, Frame(kWrite)}}});
    RtuMaster master(m_line, m_clock, {kTimeout, 0, EchoMode::Auto}, {});

    ASSERT_TRUE(master.Transact(Frame(kRead)).Answered());
    const auto start = m_clock.Now();
    const Exchange write = master.Transact(Frame(kWrite));
    EXPECT_TRUE(write.Answered());
    EXPECT_EQ(m_clock.Now() - start, 20ms) << "the second copy is the answer, taken at once";
}

TEST_F(Master, ReadWithoutEchoTeachesThatAWritesCopyIsItsAnswer)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    m_line.Script({{{12ms, Frame(kReadReply)}}, {{12ms, Frame(kWrite)}}});
    RtuMaster master(m_line, m_clock, {kTimeout, 0, EchoMode::Auto}, {});

    ASSERT_TRUE(master.Transact(Frame(kRead)).Answered());
    const auto start = m_clock.Now();
    EXPECT_TRUE(master.Transact(Frame(kWrite)).Answered());
    EXPECT_EQ(m_clock.Now() - start, 12ms);
}

TEST_F(Master, DeviceThatGoesAwayEndsTheExchangeAtOnce)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    m_line.BreakAfterWrites(0);
    RtuMaster master(m_line, m_clock, {kTimeout, 3, EchoMode::Auto}, {});

    const Exchange exchange = master.Transact(Frame(kRead));
    EXPECT_EQ(exchange.status, ExchangeStatus::LineFailed);
    EXPECT_EQ(exchange.attempts, 1) << "a broken line is not asked again";
    EXPECT_EQ(exchange.lineError, QStringLiteral("device gone"));
    EXPECT_EQ(m_clock.Elapsed(), 0us);
}

TEST_F(Master, StaleBytesAreDroppedBeforeTheRequestGoesOut)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    // A late reply to an earlier request has arrived by the time of the next one.
    m_line.Script({{{1ms, Frame("01 03 02 12 34")}}, {{12ms, Frame(kReadReply)}}});
    RtuMaster master(m_line, m_clock, {kTimeout, 0, EchoMode::Auto}, {});
    m_line.Write(Frame(kRead)); // the earlier request, its reply now in the queue
    m_clock.Advance(5ms);

    const Exchange exchange = master.Transact(Frame(kRead));
    EXPECT_EQ(Hex(exchange.reply), Hex(Frame(kReadReply)));
}

TEST_F(Master, LateAnswerToAWriteIsDroppedDuringTheReadThatFollows)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    // The write's answer comes after its deadline, while the read-back is out.
    m_line.Script({{{150ms, Frame(kWrite)}}, {{60ms, Frame(kReadReply)}}});
    RtuMaster master(m_line, m_clock, {kTimeout, 1, EchoMode::Off}, {});

    EXPECT_EQ(master.Transact(Frame(kWrite)).status, ExchangeStatus::NoReply);
    const Exchange read = master.Transact(Frame(kRead));
    EXPECT_EQ(read.status, ExchangeStatus::Answer);
    EXPECT_EQ(Hex(read.reply), Hex(Frame(kReadReply)));
    EXPECT_EQ(m_line.Writes().size(), 2U);
}

// Three temperatures from CH1: a read whose answer no read of one register has.
const char* const kStepRead = "01 03 00 28 00 03";
const char* const kStepReply = "01 03 06 00 FA 00 FA 00 FA";

TEST_F(Master, RetryNeverTakesTheFirstAttemptsLateAnswer)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    // The first answer comes 150 ms after its request, past the deadline;
    // the unit answers nothing else. Asked again, the read's late answer
    // would answer the retry: a read of another shape goes first, and its
    // silence leaves the retry unsent.
    m_line.Script({{{150ms, Frame(kReadReply)}}, {}});
    RtuMaster master(m_line, m_clock, {kTimeout, 1, EchoMode::Auto}, {});

    const Exchange read = master.Transact(Frame(kRead));
    EXPECT_EQ(read.status, ExchangeStatus::NoReply);
    EXPECT_TRUE(read.outOfStep);
    EXPECT_EQ(read.fault, ReplyFault::Late) << "the late answer came, and was not taken";
    EXPECT_EQ(read.attempts, 2);
    EXPECT_EQ(read.stepReads, 1);
    ASSERT_EQ(m_line.Writes().size(), 2U);
    EXPECT_EQ(Hex(m_line.Writes()[1].frame), Hex(Frame(kStepRead)));
    EXPECT_EQ(m_clock.Elapsed(), 2 * kDeadline);
    // The late answer, which only the read can have, settled the read; the
    // step read's answer is still on its way.
    ASSERT_EQ(master.Owed().size(), 1U);
    EXPECT_EQ(Hex(master.Owed()[0].request), Hex(Frame(kStepRead)));
}

TEST_F(Master, RetryGoesOutOnceTheStepReadIsAnswered)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    // The first attempt lost on the wire; the unit answers the step read at
    // once, so nothing older can still come, and the retry is answered.
    m_line.Script({{}, {{15ms, Frame(kStepReply)}}, {{12ms, Frame("01 03 02 01 00")}}});
    RtuMaster master(m_line, m_clock, {kTimeout, 1, EchoMode::Auto}, {});

    const Exchange read = master.Transact(Frame(kRead));
    ASSERT_EQ(read.status, ExchangeStatus::Answer);
    EXPECT_EQ(Hex(read.reply), Hex(Frame("01 03 02 01 00")));
    EXPECT_EQ(read.stepReads, 1);
    EXPECT_EQ(m_line.Writes().size(), 3U);
    EXPECT_EQ(m_clock.Elapsed(), kDeadline + 15ms + 12ms);
    EXPECT_TRUE(master.Owed().empty());
}

TEST_F(Master, AReadOfAnotherShapeNeedsNoStep)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    // The read of one register is owed; all eight temperatures answer with
    // 16 bytes, which its answer cannot have: sent at once, and the owed
    // answer that comes first is dropped.
    m_line.Script({{}, {{30ms, Frame(kReadReply)}, {40ms, Frame("01 03 10 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA")}}});
    RtuMaster master(m_line, m_clock, {kTimeout, 0, EchoMode::Auto}, {});

    EXPECT_EQ(master.Transact(Frame(kRead)).status, ExchangeStatus::NoReply);
    const Exchange all = master.Transact(Frame("01 03 00 28 00 08"));
    ASSERT_EQ(all.status, ExchangeStatus::Answer);
    EXPECT_EQ(all.stepReads, 0);
    EXPECT_EQ(m_line.Writes().size(), 2U);
    EXPECT_TRUE(master.Owed().empty()) << "the unit answered in order: nothing older can come";
}

TEST_F(Master, EchoIsLearntOncePerOpenedPort)
{
    ASSERT_TRUE(m_line.Open(QStringLiteral("/dev/fake"), {}));
    m_line.Script({{{9ms, Frame(kRead)}, {20ms, Frame(kReadReply)}}, {{12ms, Frame(kReadReply)}}});
    RtuMaster master(m_line, m_clock, {kTimeout, 0, EchoMode::Auto}, {});
    ASSERT_TRUE(master.Transact(Frame(kRead)).Answered());
    EXPECT_EQ(master.LineEchoes(), true);
    // Another adapter may be behind the name after it was opened again.
    master.LineOpened();
    EXPECT_EQ(master.LineEchoes(), std::nullopt);
    ASSERT_TRUE(master.Transact(Frame(kRead)).Answered());
    EXPECT_EQ(master.LineEchoes(), false);
}

TEST_F(Master, SilenceAndWireTimeFollowTheLineRate)
{
    RtuMaster master(m_line, m_clock, {}, {1200, Parity::Even, StopBits::Two});
    // 12 bits a character at 1200 bit/s: 3.5 characters are 35 ms, over the floor.
    EXPECT_EQ(master.Silence(), 35000us);
    master.LineChanged({115200, Parity::None, StopBits::One});
    EXPECT_EQ(master.Silence(), kSilenceFloor);
}

} // namespace
