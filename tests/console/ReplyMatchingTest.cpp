// Which received bytes the window takes as the answer to the request it
// sent: a frame that passes its CRC may still be another station's, another
// request's, or the request itself coming back from an echoing adapter, and
// none of those may ever show a value.
#include "DrivenLine.h"
#include "WindowFixture.h"

#include "protocol/ReplyCheck.h"

#include <ostream>
#include <string>
#include <vector>

// Texts in failure messages as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class ReplyMatching : public WindowFixture {
protected:
    void StartWatched()
    {
        StartOpen();
        QObject::connect(window.get(), &frmMain::ReplyJudged, window.get(),
                         [this](const ReplyCheck& check) { judged.push_back(check.fault); });
    }

    // The monitor's line pair for a frame received and handled.
    static QString Logged(const ByteFrame& frame)
    {
        return QStringLiteral("接收: \n") + QString::fromStdString(BytesToHexText(frame)) + u'\n';
    }

    std::vector<ReplyFault> judged;
};

ByteFrame Joined(std::initializer_list<ByteFrame> parts)
{
    ByteFrame all;
    for (const ByteFrame& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

ByteFrame Crc(const std::string& hex)
{
    return *BuildRequestFrame(hex);
}

ByteFrame Raw(const std::string& hex)
{
    return *HexTextToBytes(hex);
}

// ---------------------------------------------------------------------------
// One request pending, one byte string received.

struct ReceivedCase {
    const char* name;
    const char* station; // Slaveaddr
    const char* button;
    const char* box;     // the box the request fills
    const char* boxText; // typed into the box before the click; nullptr: none
    ByteFrame received;
    const char* shown;   // the box's text after the reply timer ran out
    ByteFrame logged;    // after "接收: "; empty: nothing logged
    std::vector<ReplyFault> faults; // each frame judged, in order
};

void PrintTo(const ReceivedCase& row, std::ostream* out)
{
    *out << row.name;
}

// "读取CH1" of station 1 sends 01 03 00 28 00 01 04 02; the offset write of
// 1.5 to station 1 sends 01 06 01 F4 00 96 plus its CRC.
const ByteFrame kReadCh1 = Crc("01 03 00 28 00 01");
const ByteFrame kAnswerCh1 = Crc("01 03 02 00 FD");
const ByteFrame kWriteJust1 = Crc("01 06 01 F4 00 96");

const std::vector<ReceivedCase>& ReceivedCases()
{
    static const std::vector<ReceivedCase> rows = {
        {"RightReply", "1", "Command8", "CH1", nullptr, kAnswerCh1, "25.3", kAnswerCh1, {ReplyFault::None}},
        {"OtherStation", "1", "Command8", "CH1", nullptr, Crc("02 03 02 00 FD"), " ", {}, {ReplyFault::OtherStation}},
        {"AnyStationAnswersABroadcast", "0", "Command8", "CH1", nullptr, Crc("07 03 02 00 FD"), "25.3",
         Crc("07 03 02 00 FD"), {ReplyFault::None}},
        {"OtherFunction", "1", "Command8", "CH1", nullptr, Crc("01 04 02 00 FD"), " ", {}, {ReplyFault::OtherFunction}},
        {"ByteCountTooShort", "1", "Command8", "CH1", nullptr, Crc("01 03 01 FD"), " ", {}, {ReplyFault::WrongLength}},
        {"ByteCountTooLong", "1", "Command8", "CH1", nullptr, Crc("01 03 04 00 FD 00 FE"), " ", {},
         {ReplyFault::WrongLength}},
        {"EightRegistersForOne", "1", "Command8", "CH1", nullptr,
         Crc("01 03 10 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD"), " ", {}, {ReplyFault::WrongLength}},
        {"FrameLongerThanItsCount", "1", "Command8", "CH1", nullptr, Crc("01 03 02 00 FD 00"), " ", {},
         {ReplyFault::WrongLength}},
        {"Exception", "1", "Command8", "CH1", nullptr, Crc("01 83 02"), " ", Crc("01 83 02"), {ReplyFault::None}},
        {"ExceptionOfAnotherStation", "1", "Command8", "CH1", nullptr, Crc("02 83 02"), " ", {},
         {ReplyFault::OtherStation}},
        {"EchoAlone", "1", "Command8", "CH1", nullptr, kReadCh1, " ", {}, {ReplyFault::EchoOnly}},
        {"EchoPlusReply", "1", "Command8", "CH1", nullptr, Joined({kReadCh1, kAnswerCh1}), "25.3", kAnswerCh1,
         {ReplyFault::None}},
        {"EchoPlusOtherStation", "1", "Command8", "CH1", nullptr, Joined({kReadCh1, Crc("02 03 02 00 FD")}), " ", {},
         {ReplyFault::OtherStation}},
        // An answer ends at its length: a second frame behind it is no answer.
        {"TwoRepliesJoined", "1", "Command8", "CH1", nullptr, Joined({kAnswerCh1, Crc("01 03 02 00 FE")}), "25.3",
         kAnswerCh1, {ReplyFault::None, ReplyFault::Late}},
        // Junk ahead of an answer (a bus turning round) is dropped, the answer taken.
        {"GarbageBeforeAValidReply", "1", "Command8", "CH1", nullptr, Joined({Raw("FF 00 55"), kAnswerCh1}), "25.3",
         kAnswerCh1, {ReplyFault::TooShort, ReplyFault::None}},
        {"GarbageAfterAValidReply", "1", "Command8", "CH1", nullptr, Joined({kAnswerCh1, Raw("4D")}), "25.3",
         kAnswerCh1, {ReplyFault::None, ReplyFault::TooShort}},
        {"BadCrc", "1", "Command8", "CH1", nullptr, Raw("01 03 02 00 FD 00 00"), " ", {}, {ReplyFault::BadCrc}},
        {"OneByte", "1", "Command8", "CH1", nullptr, Raw("01"), " ", {}, {ReplyFault::TooShort}},
        // A write-single answer is a copy of its request: on a line not seen
        // to echo, a lone copy is taken for the answer at the deadline.
        {"WriteAnswered", "1", "Command3", "just1", "1.5", kWriteJust1, "1.5", kWriteJust1, {ReplyFault::None}},
        {"WriteEchoPlusAnswer", "1", "Command3", "just1", "1.5", Joined({kWriteJust1, kWriteJust1}), "1.5",
         kWriteJust1, {ReplyFault::None}},
        {"WriteOfAnotherRegister", "1", "Command3", "just1", "1.5", Crc("01 06 01 F5 00 96"), "1.5", {},
         {ReplyFault::OtherRegister}},
        {"WriteOfAnotherValue", "1", "Command3", "just1", "1.5", Crc("01 06 01 F4 00 97"), "1.5", {},
         {ReplyFault::OtherRegister}},
        {"WriteAllAnswered", "1", "Command19", "just1", "1.5", Crc("01 10 01 F4 00 08"), "1.5",
         Crc("01 10 01 F4 00 08"), {ReplyFault::None}},
        {"WriteAllOfOtherCount", "1", "Command19", "just1", "1.5", Crc("01 10 01 F4 00 07"), "1.5", {},
         {ReplyFault::OtherRegister}},
    };
    return rows;
}

class ReceivedBytes : public ReplyMatching, public ::testing::WithParamInterface<ReceivedCase> {};

TEST_P(ReceivedBytes, ShowAndLogOnlyAnAnswerToThePendingRequest)
{
    const ReceivedCase& row = GetParam();
    StartWatched();
    Box("Slaveaddr")->setText(QString::fromUtf8(row.station));
    if (row.boxText != nullptr)
        Box(row.box)->setText(QString::fromUtf8(row.boxText));
    Click(row.button);
    ASSERT_EQ(fake.Written().size(), 1u);
    const QString before = Monitor();

    Receive(row.received);
    PassDeadline();

    EXPECT_EQ(Box(row.box)->text(), QString::fromUtf8(row.shown));
    EXPECT_EQ(Monitor(), row.logged.empty() ? before : before + Logged(row.logged));
    EXPECT_EQ(judged, row.faults);
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ReceivedBytes, ::testing::ValuesIn(ReceivedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What the window remembers of the line between replies.

TEST_F(ReplyMatching, AFrameThatIsNoAnswerLeavesTheRequestWaitingForItsAnswer)
{
    StartWatched();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Click("Command8");
    Receive(Crc("02 03 02 00 10"));
    Receive(kAnswerCh1);
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_EQ(judged, (std::vector<ReplyFault>{ReplyFault::OtherStation, ReplyFault::None}));
}

TEST_F(ReplyMatching, OnceALineEchoesACopyOfAWriteIsItsEchoAloneUntilThePortIsOpenedAgain)
{
    StartWatched();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Box("just1")->setText(QStringLiteral("1.5"));
    Click("Command8");
    Receive(Joined({kReadCh1, kAnswerCh1})); // the line is seen to echo

    Click("Command3");
    const QString before = Monitor();
    Receive(kWriteJust1);
    EXPECT_EQ(Monitor(), before) << "with the device silent, the echo alone is no answer";
    Receive(kWriteJust1);
    EXPECT_EQ(Monitor(), before + Logged(kWriteJust1)) << "the echo came first, this is the answer";

    Click("cmdClosePort");
    Click("cmdOpenPort");
    Click("Command3");
    const QString reopened = Monitor();
    Receive(kWriteJust1);
    EXPECT_EQ(Monitor(), reopened) << "a new line is not known to echo: one copy may be either";
    PassDeadline();
    EXPECT_EQ(Monitor(), reopened + Logged(kWriteJust1)) << "nothing followed: the copy is shown as what came";
    EXPECT_EQ(judged, (std::vector<ReplyFault>{ReplyFault::None, ReplyFault::None, ReplyFault::None}));
}

TEST_F(ReplyMatching, NothingIsPendingOnceThePortHasBeenClosedAndOpenedAgain)
{
    StartWatched();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Click("Command8");
    Click("cmdClosePort");
    Click("Command9"); // "串口未打开!"
    ASSERT_EQ(messages.size(), 1u);
    Click("cmdOpenPort");
    const QString before = Monitor();
    Receive(kAnswerCh1);
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral(" "));
    EXPECT_EQ(Monitor(), before);
    EXPECT_EQ(judged, std::vector<ReplyFault>{ReplyFault::Unrequested}) << "nothing was asked on this line";
}

TEST_F(ReplyMatching, AnAnswerFillsItsOwnBoxAfterTheKindMovedOnWithoutASend)
{
    StartWatched();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Click("Command8");
    Box("just1")->setText(QStringLiteral("abc"));
    Click("Command3"); // refused: the kind is 0 now, nothing went out
    ASSERT_EQ(fake.Written().size(), 1u);
    const QString before = Monitor();
    Receive(kAnswerCh1);
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_EQ(Monitor(), before + Logged(kAnswerCh1));
}

// ---------------------------------------------------------------------------
// A second click while the first reply is on its way, in driven time: the
// second request waits until the first is answered, so the two replies never
// meet on the line and each value lands in its own box.

struct ClickGap {
    const char* name;
    std::uint32_t gapMs;     // from the first click to the second
    std::uint32_t latencyMs; // from a request to its whole reply being there
    bool echo;               // the adapter hands back every request at once
};

void PrintTo(const ClickGap& row, std::ostream* out)
{
    *out << row.name;
}

const ClickGap kClickGaps[] = {
    {"Apart30msBeforeAnyPollTookTheReply", 30, 20, false},
    {"Apart50ms", 50, 20, false},
    {"Apart100ms", 100, 20, false},
    {"Apart250ms", 250, 20, false},
    {"Apart450ms", 450, 20, false},
    {"Apart456msOnASlowLine", 456, 150, false},
    {"Apart50msWithEcho", 50, 20, true},
    {"Apart100msWithEcho", 100, 20, true},
    {"Apart450msWithEcho", 450, 20, true},
    {"Apart600msAfterTheFirstWasHandled", 600, 20, false},
};

class TwoClicks : public DrivenLine, public ::testing::WithParamInterface<ClickGap> {};

TEST_P(TwoClicks, BothValuesLandInTheirOwnBoxes)
{
    const ClickGap& row = GetParam();
    StartDriven({row.latencyMs, row.echo, false}, false);

    Click("Command8");
    Run(row.gapMs);
    Click("Command9");
    Run(1000);

    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_EQ(Box("CH2")->text(), QStringLiteral("25.6"));
    EXPECT_EQ(Monitor().count(QStringLiteral("接收: ")), 2);
    // Each reply logged before the next request went out, none twice.
    const QString log = Monitor();
    const qsizetype firstReply = log.indexOf(QStringLiteral("接收: \n01 03 02 00 FD"));
    const qsizetype secondSend = log.indexOf(QStringLiteral("发送: \n01 03 00 29"));
    ASSERT_GE(firstReply, 0) << log.toStdString();
    EXPECT_LT(firstReply, secondSend);
    EXPECT_FALSE(Timer("Timer1")->isActive());
}

INSTANTIATE_TEST_SUITE_P(Gaps, TwoClicks, ::testing::ValuesIn(kClickGaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplyMatching, AReplyCutShortIsDroppedAtTheDeadlineAndTheNextClickGoesOutAfterTheLineSettled)
{
    StartWatched();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Click("Command8");
    fake.Feed(ByteFrame(kAnswerCh1.begin(), kAnswerCh1.end() - 1));
    Poll();
    Click("Command9");
    ASSERT_EQ(fake.Written().size(), 1u);
    ticks.Advance(static_cast<std::uint32_t>(frmMain::kAnswerDeadline.count()));
    FireTimer(Timer("ReplyDeadline"));
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral(" "));
    EXPECT_EQ(judged, std::vector<ReplyFault>{ReplyFault::BadCrc});
    EXPECT_EQ(fake.Written().size(), 1u) << "the line settles first";
    FireTimer(Timer("LineGuard"));
    ASSERT_EQ(fake.Written().size(), 2u);
    Receive(Crc("01 03 02 01 00"));
    EXPECT_EQ(Box("CH2")->text(), QStringLiteral("25.6"));
}

TEST_F(ReplyMatching, AClickDuringDetectionLeavesDetectionItsBytes)
{
    StartWatched();
    Click("Command8");
    window->SetPendingKind(RequestKind::Detection); // as the start of a detection run sets it
    fake.Feed(Crc("00 03 0A 00 01 00 02 00 03 00 04 00 05"));
    Poll();
    Click("Command9");
    EXPECT_TRUE(judged.empty());
    EXPECT_EQ(window->Comm().DataLen(), 15);
}

// ---------------------------------------------------------------------------
// Station numbers that no request could reach are refused before anything
// goes on the line.

struct StationCase {
    const char* name;
    const char* slaveaddr;
    const char* stationToWrite; // typed into fhGPRSaddr
    const char* button;
    const char* frame;   // the request sent, without its CRC; nullptr: nothing
    const char* message; // shown instead; nullptr: none
};

void PrintTo(const StationCase& row, std::ostream* out)
{
    *out << row.name;
}

constexpr const char* kNotANumber = "站地址不是数字!";
constexpr const char* kOutsideAddressRange = "站地址必须是0到247之间的整数!";
constexpr const char* kBadStationToWrite = "站地址的设置值不是范围内的整数";
constexpr const char* kOutsideWriteRange = "设置的站地址必须是1到247之间的整数!";

const StationCase kStationCases[] = {
    {"Broadcast", "0", "1", "Command8", "00 03 00 28 00 01", nullptr},
    {"Station1", "1", "1", "Command8", "01 03 00 28 00 01", nullptr},
    {"Station247", "247", "1", "Command8", "F7 03 00 28 00 01", nullptr},
    {"RoundedDownTo247", "247.4", "1", "Command8", "F7 03 00 28 00 01", nullptr},
    {"MinusNothingIsBroadcast", "-0.4", "1", "Command8", "00 03 00 28 00 01", nullptr},
    {"RoundedUpTo248", "247.5", "1", "Command8", nullptr, kOutsideAddressRange},
    {"Station248", "248", "1", "Command8", nullptr, kOutsideAddressRange},
    {"Station255", "255", "1", "Command8", nullptr, kOutsideAddressRange},
    {"Station256IsNoBroadcast", "256", "1", "Command8", nullptr, kOutsideAddressRange},
    {"Station300IsNo2C", "300", "1", "Command8", nullptr, kOutsideAddressRange},
    {"Station512", "512", "1", "Command8", nullptr, kOutsideAddressRange},
    {"MinusOneIsNoFF", "-1", "1", "Command8", nullptr, kOutsideAddressRange},
    {"BeyondThirtyTwoBits", "99999999999", "1", "Command8", nullptr, kOutsideAddressRange},
    {"NotANumber", "abc", "1", "Command8", nullptr, kNotANumber},
    {"OffsetsReadAllOfStation5", "5", "1", "Command22", "05 03 01 F4 00 08", nullptr},
    {"BValuesReadAllOfStation5", "5", "1", "Command54", "05 03 02 58 00 08", nullptr},
    {"OffsetsReadAllBroadcastAsBefore", "0", "1", "Command22", "00 03 01 F4 00 08", nullptr},
    {"BValuesReadAllBroadcastAsBefore", "0", "1", "Command54", "00 03 02 58 00 08", nullptr},
    {"OffsetsReadAllOfStation256", "256", "1", "Command22", nullptr, kOutsideAddressRange},
    {"WriteStation1", "1", "1", "Command21", "01 06 00 01 00 01", nullptr},
    {"WriteStation247", "5", "247", "Command21", "05 06 00 01 00 F7", nullptr},
    {"WriteStation0", "1", "0", "Command21", nullptr, kOutsideWriteRange},
    {"WriteStation248", "1", "248", "Command21", nullptr, kOutsideWriteRange},
    {"WriteStation65536IsNo0", "1", "65536", "Command21", nullptr, kOutsideWriteRange},
    {"WriteStationMinusOneIsNo255", "1", "-1", "Command21", nullptr, kOutsideWriteRange},
    {"WriteStationNotWhole", "1", "1.5", "Command21", nullptr, kBadStationToWrite},
    {"WriteToStation256", "256", "7", "Command21", nullptr, kOutsideAddressRange},
};

class StationSlips : public WindowFixture, public ::testing::WithParamInterface<StationCase> {};

TEST_P(StationSlips, SendTheFrameOrSayWhatIsAllowed)
{
    const StationCase& row = GetParam();
    StartOpen();
    Box("Slaveaddr")->setText(QString::fromUtf8(row.slaveaddr));
    Box("fhGPRSaddr")->setText(QString::fromUtf8(row.stationToWrite));
    const QString before = Monitor();
    Click(row.button);
    if (row.frame != nullptr) {
        EXPECT_EQ(LastWritten(), BytesToHexText(Crc(row.frame)));
        EXPECT_TRUE(messages.empty());
        return;
    }
    EXPECT_TRUE(fake.Written().empty());
    EXPECT_EQ(Monitor(), before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(row.message));
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
}

INSTANTIATE_TEST_SUITE_P(Rows, StationSlips, ::testing::ValuesIn(kStationCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
