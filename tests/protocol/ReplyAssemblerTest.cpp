/*
 * Drives a ReplyAssembler through requests and timed received bytes, and checks which bytes it
 * takes as the answer, which it drops and why. Time is an argument to its calls, so no test waits
 * in real time. For the LineBehaviours table, Drive turns a row's events into Feed, Quiet and
 * Expire calls and gathers the returned steps into one outcome to compare with the row. The other
 * tests call the assembler directly and follow what it carries from one request to the next: bytes
 * still held, requests whose answers are owed, and whether the line echoes.
 */
#include "protocol/FrameCodec.h"
#include "protocol/ReplyAssembler.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Frames with CRCs worked out by a separate CRC-16/MODBUS routine.
constexpr const char* kReadCh1 = "01 03 00 28 00 01 04 02";
// Station 1, function 3, a byte count of 2, the word 0x00FA (250) and two CRC bytes: 7 in all. A
// read of n registers is answered with 5 + 2n bytes.
constexpr const char* kCh1Is25 = "01 03 02 00 FA 38 07";
// Asks for register 0x0029 where kReadCh1 asks for 0x0028. A read's answer does not carry the
// register address, so the answers to both have the same shape.
constexpr const char* kReadCh2 = "01 03 00 29 00 01 55 C2";
constexpr const char* kCh2Is43 = "01 03 02 01 AE 38 68";
constexpr const char* kReadAll = "01 03 00 28 00 08 C4 04";
constexpr const char* kAllAre25 =
    "01 03 10 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA BC F7";
// An exception reply: the function byte 0x03 with its top bit set, 0x83, then code 2 and the CRC,
// 5 bytes whatever was asked.
constexpr const char* kIllegalAddress = "01 83 02 C0 F1";
constexpr const char* kStation2Answer = "02 03 02 00 FA 7C 07";
constexpr const char* kStation2Read = "02 03 00 28 00 01 04 31";
// Writes 0x0032 to register 0x01F4. A unit confirms a single write by sending the same eight bytes
// back, so answer and echo look alike.
constexpr const char* kWriteOffset = "01 06 01 F4 00 32 48 11";
constexpr const char* kWriteRefused = "01 86 02 C3 A1";
constexpr const char* kProbe = "00 03 00 00 00 05 84 18";
constexpr const char* kProbeAnswer = "05 03 0A 00 05 00 00 00 03 00 00 00 00 51 62";

ByteFrame Hex(const std::string& text)
{
    return text.empty() ? ByteFrame{} : HexTextToBytes(text, " ").value();
}

std::string Text(const ByteFrame& bytes)
{
    return BytesToHexText(bytes);
}

// One call to the assembler. The time counts from the request's Begin at 0; Expire takes no time,
// so ms stays unused for it, and bytes matter to Feed alone.
struct Event {
    enum Kind { Feed, Quiet, Expire } kind;
    int ms = 0;
    std::string bytes;
};

Event FeedAt(int ms, std::string bytes) { return {Event::Feed, ms, std::move(bytes)}; }
Event QuietAt(int ms) { return {Event::Quiet, ms, {}}; }
Event Deadline() { return {Event::Expire, 0, {}}; }

struct Dropped {
    ReplyFault fault;
    std::string bytes;
    friend bool operator==(const Dropped&, const Dropped&) = default;
};

void PrintTo(const Dropped& d, std::ostream* os)
{
    *os << ReplyFaultName(d.fault) << " [" << d.bytes << "]";
}

struct Case {
    const char* name;
    const char* request;
    std::optional<bool> echoes; // what the line is known to do beforehand
    // Has to be "" and not null when there is none, since the test reads its first character.
    const char* previous;       // a request settled unanswered before this one
    std::vector<Event> events;
    Assembly state;             // the last state a step reported
    const char* answer;         // the answer taken, "" for none
    std::vector<Dropped> dropped;
    std::optional<bool> learnt; // the line's echo afterwards
    bool exception = false;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

struct Outcome {
    Assembly state = Assembly::Waiting;
    ReplyCheck answer;
    std::vector<Dropped> dropped;
};

// Plays the row's events in order and merges the steps they return. Drops add up over all steps,
// while state and answer come from the last step that was neither Idle nor Waiting. In
// OneJunkByteAfter the Feed at 10 ms settles the answer, and the Quiet at 40 ms adds the dropped
// 4D without wiping it.
Outcome Drive(ReplyAssembler& assembler, const Case& c)
{
    Outcome out;
    const auto take = [&out](const AssemblyStep& step) {
        for (const ReplyCheck& d : step.dropped)
            out.dropped.push_back({d.fault, Text(d.reply)});
        if (step.state != Assembly::Idle && step.state != Assembly::Waiting) {
            out.state = step.state;
            out.answer = step.answer;
        }
    };
    for (const Event& e : c.events) {
        const ArrivalTime at = std::chrono::milliseconds(e.ms);
        switch (e.kind) {
        case Event::Feed: {
            const ByteFrame bytes = Hex(e.bytes);
            take(assembler.Feed(bytes, at));
            break;
        }
        case Event::Quiet: take(assembler.Quiet(at)); break;
        case Event::Expire: take(assembler.Expire()); break;
        }
    }
    return out;
}

class ReplyAssemblyTest : public testing::TestWithParam<Case> {};

TEST_P(ReplyAssemblyTest, TakesTheAnswerAndDropsTheRest)
{
    const Case& c = GetParam();
    ReplyAssembler assembler(20ms);
    // ResetLine also clears the list of owed requests, so it has to come before the previous
    // request; run after it, that request would no longer be owed.
    assembler.ResetLine(c.echoes);
    if (c.previous[0] != '\0') {
        assembler.Begin(Hex(c.previous), 0us);
        // No bytes came, so expiry leaves the previous request owed and its answer can still
        // arrive during the next one.
        assembler.Expire();
    }
    assembler.Begin(Hex(c.request), 0us);
    const Outcome out = Drive(assembler, c);

    EXPECT_EQ(out.state, c.state);
    EXPECT_EQ(Text(out.answer.reply), c.answer);
    EXPECT_EQ(out.answer.exception, c.exception);
    EXPECT_EQ(out.dropped, c.dropped);
    EXPECT_EQ(assembler.LineEchoes(), c.learnt);
}

const std::string kEchoAndCh1 = std::string(kReadCh1) + " " + kCh1Is25;

// Silence is 20 ms, so a Quiet at 40 after bytes at 10 lies past it. On a line not known
// beforehand, the learnt column follows what stood before the answer: the request's own copy gives
// true, nothing at all gives false, and junk or a late answer without such a copy leaves it
// unknown. Junk of one or two bytes is reported as TooShort, the longer runs as BadCrc.
INSTANTIATE_TEST_SUITE_P(
    LineBehaviours, ReplyAssemblyTest,
    testing::Values(
        Case{"PlainAnswer", kReadCh1, std::nullopt, "", {FeedAt(10, kCh1Is25)}, Assembly::Answered, kCh1Is25, {}, false},
        Case{"OneJunkByteBefore", kReadCh1, std::nullopt, "", {FeedAt(10, std::string("FF ") + kCh1Is25)},
             Assembly::Answered, kCh1Is25, {{ReplyFault::TooShort, "FF"}}, std::nullopt},
        Case{"FiveJunkBytesBefore", kReadCh1, std::nullopt, "", {FeedAt(10, std::string("FF 00 13 37 42 ") + kCh1Is25)},
             Assembly::Answered, kCh1Is25, {{ReplyFault::BadCrc, "FF 00 13 37 42"}}, std::nullopt},
        // Junk that looks like the start of an answer gives way to the real one.
        Case{"JunkLikeAnAnswerStart", kReadCh1, std::nullopt, "", {FeedAt(10, std::string("01 03 ") + kCh1Is25)},
             Assembly::Answered, kCh1Is25, {{ReplyFault::TooShort, "01 03"}}, std::nullopt},
        Case{"OneJunkByteAfter", kReadCh1, std::nullopt, "", {FeedAt(10, std::string(kCh1Is25) + " 4D"), QuietAt(40)},
             Assembly::Answered, kCh1Is25, {{ReplyFault::TooShort, "4D"}}, false},
        Case{"FiveJunkBytesAfter", kReadCh1, std::nullopt, "",
             {FeedAt(10, std::string(kCh1Is25) + " 11 22 33 44 55"), QuietAt(40)}, Assembly::Answered, kCh1Is25,
             {{ReplyFault::BadCrc, "11 22 33 44 55"}}, false},
        Case{"Echo", kReadCh1, std::nullopt, "", {FeedAt(10, kEchoAndCh1)}, Assembly::Answered, kCh1Is25, {}, true},
        Case{"EchoThenJunk", kReadCh1, std::nullopt, "", {FeedAt(10, std::string(kReadCh1) + " 00 " + kCh1Is25)},
             Assembly::Answered, kCh1Is25, {{ReplyFault::TooShort, "00"}}, true},
        Case{"JunkThenEcho", kReadCh1, std::nullopt, "", {FeedAt(10, std::string("E0 ") + kEchoAndCh1)},
             Assembly::Answered, kCh1Is25, {{ReplyFault::TooShort, "E0"}}, true},
        // Each pause is longer than the silence: a known length is waited for.
        Case{"SplitByGaps",
             kReadCh1,
             std::nullopt,
             "",
             {FeedAt(10, "01"), FeedAt(15, "03"), QuietAt(39), FeedAt(40, "02 00"), QuietAt(79), FeedAt(80, "FA 38 07")},
             Assembly::Answered,
             kCh1Is25,
             {},
             false},
        Case{"AfterTheDeadline", kReadCh1, std::nullopt, "", {Deadline(), FeedAt(600, kCh1Is25)}, Assembly::Unanswered, "",
             {{ReplyFault::Late, kCh1Is25}}, std::nullopt},
        // The slow unit's answer to the read-all comes while CH1 is asked.
        Case{"LateAnswerToTheRequestBefore", kReadCh1, std::nullopt, kReadAll,
             {FeedAt(100, kAllAre25), FeedAt(200, kCh1Is25)}, Assembly::Answered, kCh1Is25,
             {{ReplyFault::Late, kAllAre25}}, std::nullopt},
        Case{"AnotherStationsAnswer", kReadCh1, std::nullopt, "", {FeedAt(10, kStation2Answer), QuietAt(40), Deadline()},
             Assembly::Unanswered, "", {{ReplyFault::OtherStation, kStation2Answer}}, std::nullopt},
        Case{"Exception", kReadCh1, std::nullopt, "", {FeedAt(10, kIllegalAddress)}, Assembly::Answered, kIllegalAddress,
             {}, false, true},
        Case{"BadCrc", kReadCh1, std::nullopt, "", {FeedAt(10, "01 03 02 00 FA 38 08"), QuietAt(40), Deadline()},
             Assembly::Unanswered, "", {{ReplyFault::BadCrc, "01 03 02 00 FA 38 08"}}, std::nullopt},
        Case{"TwoAnswersJoined", kReadCh1, std::nullopt, "", {FeedAt(10, std::string(kCh1Is25) + " " + kCh1Is25), QuietAt(40)},
             Assembly::Answered, kCh1Is25, {{ReplyFault::Late, kCh1Is25}}, false},
        Case{"EchoAloneOnAnEchoingLine", kReadCh1, true, "", {FeedAt(10, kReadCh1), QuietAt(40), Deadline()},
             Assembly::Unanswered, "", {{ReplyFault::EchoOnly, ""}}, true},
        Case{"ProbeOfStation0", kProbe, std::nullopt, "", {FeedAt(10, kProbeAnswer)}, Assembly::Answered, kProbeAnswer, {},
             false},
        Case{"AnotherAnswerWithNothingOutstanding", kReadCh1, std::nullopt, "",
             {FeedAt(10, kCh1Is25), FeedAt(50, kStation2Answer), QuietAt(80)}, Assembly::Answered, kCh1Is25,
             {{ReplyFault::Unrequested, kStation2Answer}}, false},
        // A write's answer is its request again: one copy alone cannot be told
        // from the echo until the line is known.
        Case{"WriteCopyOnAnUnknownLine", kWriteOffset, std::nullopt, "", {FeedAt(10, kWriteOffset), QuietAt(40), Deadline()},
             Assembly::CopyOnly, kWriteOffset, {}, std::nullopt},
        Case{"WriteEchoAndAnswer", kWriteOffset, std::nullopt, "",
             {FeedAt(10, kWriteOffset), FeedAt(30, kWriteOffset)}, Assembly::Answered, kWriteOffset, {}, true},
        Case{"WriteOnALineKnownNotToEcho", kWriteOffset, false, "", {FeedAt(10, kWriteOffset)}, Assembly::Answered,
             kWriteOffset, {}, false},
        Case{"WriteJunkBeforeTheAnswerOnALineKnownNotToEcho", kWriteOffset, false, "",
             {FeedAt(10, std::string("FF ") + kWriteOffset)}, Assembly::Answered, kWriteOffset,
             {{ReplyFault::TooShort, "FF"}}, false},
        Case{"WriteEchoAloneOnAnEchoingLine", kWriteOffset, true, "", {FeedAt(10, kWriteOffset), Deadline()},
             Assembly::Unanswered, "", {{ReplyFault::EchoOnly, ""}}, true},
        Case{"WriteRefusedAfterItsEcho", kWriteOffset, std::nullopt, "",
             {FeedAt(10, std::string(kWriteOffset) + " " + kWriteRefused)}, Assembly::Answered, kWriteRefused, {}, true,
             true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The request fixes the answer's length at 7 bytes, so the seventh settles it inside Feed, with no
// silence to wait for.
TEST(ReplyAssemblerTest, AnswerCompletesTheMomentItsLengthHasCome)
{
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    const ByteFrame answer = Hex(kCh1Is25);
    const std::span<const std::uint8_t> all(answer);
    const AssemblyStep first = assembler.Feed(all.first(6), 5ms);
    EXPECT_EQ(first.state, Assembly::Waiting);
    EXPECT_EQ(first.used, 0u);
    const AssemblyStep step = assembler.Feed(all.subspan(6), 6ms);
    EXPECT_EQ(step.state, Assembly::Answered);
    // Counts the whole frame, including the six bytes held since the Feed before, and not just the
    // one byte passed here.
    EXPECT_EQ(step.used, 7u);
    EXPECT_FALSE(assembler.Outstanding());
}

// Bytes last came at 10 ms and the silence is 20 ms: at 29 ms 19 have passed and the noise is
// kept, at 30 ms exactly 20 have passed and it goes. The limit itself counts as silence.
TEST(ReplyAssemblerTest, NoiseIsDroppedOnlyAtTheSilence)
{
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    EXPECT_TRUE(assembler.Feed(Hex("FF EE"), 10ms).dropped.empty());
    EXPECT_TRUE(assembler.Quiet(29ms).dropped.empty());
    const AssemblyStep step = assembler.Quiet(30ms);
    ASSERT_EQ(step.dropped.size(), 1u);
    EXPECT_EQ(Text(step.dropped[0].reply), "FF EE");
    EXPECT_EQ(assembler.Held(), 0u);
    EXPECT_TRUE(assembler.Outstanding());
}

std::vector<Dropped> DroppedOf(const AssemblyStep& step)
{
    std::vector<Dropped> dropped;
    for (const ReplyCheck& d : step.dropped)
        dropped.push_back({d.fault, Text(d.reply)});
    return dropped;
}

TEST(ReplyAssemblerTest, SameShapedAnswerWhileOneIsOwedIsNeverTaken)
{
    // CH1's late answer fits the read of CH2 byte for byte, and so does
    // CH2's own: neither can be told to be CH2's, so neither is taken.
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    EXPECT_EQ(assembler.Expire().state, Assembly::Unanswered);
    ASSERT_EQ(assembler.Owed().size(), 1u);
    // Can be asked before sending: the owed read of CH1 and a read of CH2 are both answered by
    // station 1, function 3 and two bytes of values.
    EXPECT_TRUE(assembler.WouldConfuse(Hex(kReadCh2), 1000ms));

    assembler.Begin(Hex(kReadCh2), 1000ms);
    AssemblyStep step = assembler.Feed(Hex(kCh1Is25), 1100ms);
    EXPECT_EQ(step.state, Assembly::Waiting);
    EXPECT_EQ(DroppedOf(step), (std::vector<Dropped> {{ReplyFault::Late, kCh1Is25}}));
    step = assembler.Feed(Hex(kCh2Is43), 1200ms);
    EXPECT_EQ(step.state, Assembly::Waiting);
    EXPECT_EQ(DroppedOf(step), (std::vector<Dropped> {{ReplyFault::Late, kCh2Is43}}));
    EXPECT_EQ(assembler.Expire().state, Assembly::Unanswered);
    // CH2's expiry adds the second entry. The two late answers settled nothing, because both
    // fitted the owed read and the one being asked.
    EXPECT_EQ(assembler.Owed().size(), 2u);
}

TEST(ReplyAssemblerTest, AnAnswerOfAnotherShapeSettlesWhatItsUnitOwed)
{
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    assembler.Expire();
    assembler.Begin(Hex(kStation2Read), 10ms);
    assembler.Expire();
    ASSERT_EQ(assembler.Owed().size(), 2u);
    EXPECT_FALSE(assembler.WouldConfuse(Hex(kReadAll), 1000ms)) << "its answer has 16 bytes of values, not 2";

    assembler.Begin(Hex(kReadAll), 1000ms);
    // CH1's late answer first: dropped, the read still waits.
    EXPECT_EQ(DroppedOf(assembler.Feed(Hex(kCh1Is25), 1100ms)), (std::vector<Dropped> {{ReplyFault::Late, kCh1Is25}}));
    const AssemblyStep step = assembler.Feed(Hex(kAllAre25), 1200ms);
    ASSERT_EQ(step.state, Assembly::Answered);
    // Station 1 answers in order: nothing it owed can come after this. Station
    // 2 is another unit and still owes its answer.
    ASSERT_EQ(assembler.Owed().size(), 1u);
    EXPECT_EQ(Text(assembler.Owed()[0].request), kStation2Read);
    // At 1000 ms this read would have had the owed read of CH1 as its rival. That one is settled,
    // and what remains owed belongs to another station.
    EXPECT_FALSE(assembler.WouldConfuse(Hex(kReadCh2), 1300ms));
}

TEST(ReplyAssemblerTest, ALateAnswerOnlyOneOwedRequestCanHaveSettlesItAndWhatItsUnitOwedBefore)
{
    ReplyAssembler assembler(20ms);
    // Owe enters a request as owed without a Begin, so nothing is outstanding here. The order of
    // the calls matters: the read of all eight is put in before that of CH1 and counts as older.
    assembler.Owe(Hex(kReadAll), 0ms);        // station 1, sixteen bytes of values
    assembler.Owe(Hex(kStation2Read), 5ms);   // another unit
    assembler.Owe(Hex(kReadCh1), 10ms);       // station 1, two bytes
    // CH1's answer, with nothing asked: only the read of CH1 can have it.
    EXPECT_EQ(DroppedOf(assembler.Feed(Hex(kCh1Is25), 500ms)), (std::vector<Dropped> {{ReplyFault::Late, kCh1Is25}}));
    ASSERT_EQ(assembler.Owed().size(), 1u) << "station 1 answers in order: the read of all eight is past too";
    EXPECT_EQ(Text(assembler.Owed()[0].request), kStation2Read);

    // Two owed reads it fits: whose it is nobody can tell, and both stay.
    assembler.Owe(Hex(kReadCh1), 600ms);
    assembler.Owe(Hex(kReadCh2), 610ms);
    assembler.Feed(Hex(kCh1Is25), 700ms);
    EXPECT_EQ(assembler.Owed().size(), 3u);
}

// Both spoilt pieces start with 01 03, as an answer from station 1 does, and leave nothing owed
// after expiry; FF EE does not, and the request stays owed. The first two rounds end with an empty
// list, so the count of 1 comes from the third alone.
TEST(ReplyAssemblerTest, AnswerThatCameSpoiltOwesNothingButJunkDoes)
{
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    assembler.Feed(Hex("01 03 02 00 FA 38 08"), 20ms); // CH1's answer with its CRC spoilt
    assembler.Expire();
    EXPECT_TRUE(assembler.Owed().empty()) << "the unit answered: nothing more is on its way";

    assembler.Begin(Hex(kReadCh1), 1000ms);
    assembler.Feed(Hex("01 03 02 00"), 1020ms); // cut short
    assembler.Expire();
    EXPECT_TRUE(assembler.Owed().empty());

    assembler.Begin(Hex(kReadCh1), 2000ms);
    assembler.Feed(Hex("FF EE"), 2020ms);
    assembler.Expire();
    EXPECT_EQ(assembler.Owed().size(), 1u) << "junk is nobody's answer: the unit's may still come";
}

// WouldConfuse gives no warning of this: for the same pair, in the row AnotherCount, it says
// false, since their ordinary answers differ in length. Feed still has to turn the exception away,
// because station 1 and function 0x83 suit both reads.
TEST(ReplyAssemblerTest, ExceptionThatAnOwedRequestCouldHaveIsNotTaken)
{
    // An exception names no registers: after an unanswered read of CH1, an
    // exception to the read of all eight could be the answer to either.
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    assembler.Expire();
    assembler.Begin(Hex(kReadAll), 1000ms);
    const AssemblyStep step = assembler.Feed(Hex(kIllegalAddress), 1100ms);
    EXPECT_EQ(step.state, Assembly::Waiting);
    EXPECT_EQ(DroppedOf(step), (std::vector<Dropped> {{ReplyFault::Late, kIllegalAddress}}));
}

// An owed request counts up to and including kLatestAnswer after the time given to Owe. Owed at
// 1000 ms, it still confuses at 1000 ms plus that limit and no longer 1 ms later, when the list is
// empty after Begin.
TEST(ReplyAssemblerTest, WhatIsOwedLastsAsLongAsTheLatestAnswerAndNoLonger)
{
    ReplyAssembler assembler(20ms);
    assembler.Owe(Hex(kReadCh1), 1000ms);
    EXPECT_TRUE(assembler.WouldConfuse(Hex(kReadCh2), 1000ms + ReplyAssembler::kLatestAnswer));
    EXPECT_FALSE(assembler.WouldConfuse(Hex(kReadCh2), 1001ms + ReplyAssembler::kLatestAnswer));
    assembler.Begin(Hex(kReadAll), 1001ms + ReplyAssembler::kLatestAnswer);
    EXPECT_TRUE(assembler.Owed().empty());

    assembler.Owe(Hex(kReadCh1), 20s);
    // A later reading that is greater tells that the list has changed; clearing it through
    // ResetLine has to count as a change.
    const std::uint64_t changes = assembler.OwedChanges();
    assembler.ResetLine();
    EXPECT_TRUE(assembler.Owed().empty()) << "a newly opened line owes what its ledger says, put back by Owe";
    EXPECT_GT(assembler.OwedChanges(), changes);
}

// Whether an answer to the second request could be taken for one owed to the
// first: what each answer carries of its request, worked out from the frames.
struct Alike {
    const char* name;
    const char* owed;
    const char* next;
    bool confused;
};

class AnswersAlike : public ::testing::TestWithParam<Alike> {};

TEST_P(AnswersAlike, AsTheirAnswersCarryTheRequest)
{
    ReplyAssembler assembler(20ms);
    assembler.Owe(Hex(GetParam().owed), 0us);
    EXPECT_EQ(assembler.WouldConfuse(Hex(GetParam().next), 100ms), GetParam().confused);
}

// What an answer repeats of its request decides. Station 0 is answered by any unit, and the probe
// and the read of five both bring 10 bytes of values, so they can be confused. A single write's
// answer repeats the value, so 0x32 and 0x33 tell two writes apart; a multiple write's answer
// repeats just the first register and the count, so the same two words make no difference there.
INSTANTIATE_TEST_SUITE_P(
    Requests, AnswersAlike,
    ::testing::Values(
        Alike {"OneRegisterElsewhere", kReadCh1, kReadCh2, true},
        Alike {"AnotherCount", kReadCh1, kReadAll, false},
        Alike {"AnotherStation", kReadCh1, kStation2Read, false},
        Alike {"ProbeOfStationZeroAndAnyUnitsReadOfFive", kProbe, "05 03 00 28 00 05 04 45", true},
        Alike {"TheSameWriteAgain", kWriteOffset, kWriteOffset, true},
        Alike {"AWriteOfAnotherValue", kWriteOffset, "01 06 01 F4 00 33 89 D1", false},
        Alike {"WriteMultipleOfOtherWordsToTheSameRegisters", "01 10 01 F4 00 01 02 00 32 22 31",
               "01 10 01 F4 00 01 02 00 33 E3 F1", true},
        Alike {"AReadAndAWrite", kReadCh1, kWriteOffset, false}),
    [](const ::testing::TestParamInfo<Alike>& info) { return std::string(info.param.name); });

TEST(ReplyAssemblerTest, BeginDropsWhatTheLineStillHeld)
{
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    assembler.Feed(Hex("01 03 02 00"), 10ms);
    // The four bytes have to go now. Left in place, they would join the FA 38 07 fed below to make
    // 01 03 02 00 FA 38 07, a valid frame that fits the read of CH2 but carries CH1's value.
    const AssemblyStep step = assembler.Begin(Hex(kReadCh2), 1000ms);
    EXPECT_EQ(step.state, Assembly::Waiting);
    ASSERT_EQ(step.dropped.size(), 1u);
    EXPECT_EQ(Text(step.dropped[0].reply), "01 03 02 00");
    // The cut-off answer's rest is no answer to the new request.
    EXPECT_EQ(assembler.Feed(Hex("FA 38 07"), 1010ms).state, Assembly::Waiting);
}

// Bytes keep coming at the same 1 ms, so no silence clears them and Feed itself has to hold the
// buffer to 4096 bytes. Every junk byte must still be reported once: the drops of the loop and of
// the last Feed add up to 100000.
TEST(ReplyAssemblerTest, FloodIsBoundedAndTheAnswerStillFound)
{
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    const ByteFrame junk(100000, 0x55);
    std::size_t dropped = 0;
    for (std::size_t at = 0; at < junk.size(); at += 1000) {
        // subspan needs 1000 bytes left from at, so the junk size has to stay a multiple of 1000.
        const AssemblyStep step = assembler.Feed(std::span(junk).subspan(at, 1000), 1ms);
        for (const ReplyCheck& d : step.dropped)
            dropped += d.reply.size();
        EXPECT_LE(assembler.Held(), 4096u);
    }
    const AssemblyStep step = assembler.Feed(Hex(kCh1Is25), 2ms);
    EXPECT_EQ(step.state, Assembly::Answered);
    for (const ReplyCheck& d : step.dropped)
        dropped += d.reply.size();
    EXPECT_EQ(dropped, junk.size());
}

TEST(ReplyAssemblerTest, EchoIsLearntOncePerLine)
{
    ReplyAssembler assembler(20ms);
    assembler.Begin(Hex(kReadCh1), 0us);
    assembler.Feed(Hex(kEchoAndCh1), 10ms);
    ASSERT_EQ(assembler.LineEchoes(), true);
    // Known to echo: the first copy of a write is its echo, the second its answer.
    assembler.Begin(Hex(kWriteOffset), 100ms);
    EXPECT_EQ(assembler.Feed(Hex(kWriteOffset), 110ms).state, Assembly::Waiting);
    const AssemblyStep step = assembler.Feed(Hex(kWriteOffset), 120ms);
    EXPECT_EQ(step.state, Assembly::Answered);
    // Without the lesson from the read, the first copy could not have been told from an answer, as
    // in WriteCopyOnAnUnknownLine.
    EXPECT_TRUE(step.answer.echoRemoved);
    assembler.ResetLine();
    EXPECT_EQ(assembler.LineEchoes(), std::nullopt);
}

} // namespace
