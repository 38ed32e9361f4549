/*
 * Checks the search for a unit on serial ports with arrival times and line bytes handed in as
 * plain values. The tests go from the inside of a detection run outwards: how long to wait, what a
 * reply means, what one candidate asks and concludes, which ports are tried at which mode, and
 * whether a find is new. ReadingOf turns a finished Exchange or a ReplyAssembler's result into a
 * ProbeReading, which CandidateProbe takes to reach the kind of ProbeOutcome that DetectionPlan is
 * fed. Two rule sets run through the cases: under StationRules the answer's word is the station
 * and a hardware-ID read may follow, while under AnyAnswerRules an exception counts as a find too.
 */
#include "unit/Detection.h"

#include "protocol/ReplyAssembler.h"
#include "support/CrcOracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

using std::chrono::microseconds;
using namespace std::chrono_literals;

// A frame with its CRC worked out by the oracle, low byte first.
ByteFrame WithCrc(std::initializer_list<std::uint8_t> bytes)
{
    ByteFrame frame(bytes);
    // Taken before the first push_back, because the CRC must cover the message bytes alone and not
    // its own low byte.
    const std::uint16_t crc = OracleCrc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

std::string HexOf(const ByteFrame& frame)
{
    std::string text;
    for (const std::uint8_t byte : frame) {
        // Two hex digits, the space and the terminating zero fill the four characters exactly.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    // Drops the space after the last byte; an empty frame has none, and pop_back on an empty
    // string is undefined.
    if (!text.empty())
        text.pop_back();
    return text;
}

// The window's probe, as the operator sees it in the monitor.
const ByteFrame kWindowProbe {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

// ---- How long an answer is waited for ----

struct WaitCase {
    // Becomes part of the test's name through the lambda that ends the instantiation, so it must
    // be unique in its list and hold only characters GoogleTest accepts there, such as letters and
    // digits.
    const char* name;
    ProbeRules rules;
    // Send puts the request's own characters into the wait, LastBit leaves them out. At 9600 the
    // window's 8-byte probe makes 8333 µs of difference.
    WaitFrom from;
    // Bits on the wire for one character, start, parity and stop bits included.
    double bits;
    std::int32_t rate;
    // The latest time by which the first acceptable reply can have come in; complete is the same
    // for the longest one. They are equal when the rules accept only one reply length, as with the
    // tool's 7 bytes.
    microseconds begun;
    microseconds complete;
};

// GoogleTest finds this overload by the argument's namespace when it prints a parameter. Without
// it a failure would show the struct as raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ProbeWaitAt : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ProbeWaitAt, IsTheExchangesWireTimePlusTheTurnaround)
{
    const WaitCase& c = GetParam();
    const AnswerWait wait = ProbeWait(c.rules, c.from, c.bits, c.rate, 50ms);
    // Comparing counts makes a failure print plain microseconds. The match is exact, so rounding
    // down would fail: 130 bits at 1200 is 108333.3 µs, expected as 108334 + 50000 = 158334.
    EXPECT_EQ(wait.begun.count(), c.begun.count());
    EXPECT_EQ(wait.complete.count(), c.complete.count());
}

// Worked out by hand: characters × bits ÷ rate, up to the next µs, + 50 ms.
// The window counts from its send (its 8-byte probe on the wire too) and an
// exception (5 bytes) already finds a unit, so an answer has begun by 8 + 5
// characters and is complete by 8 + 15; tk47m counts from the probe's last
// bit and only the 7-byte answer with the station's word finds one.
INSTANTIATE_TEST_SUITE_P(Detect, ProbeWaitAt,
    ::testing::Values(
        WaitCase{"Window1200", AnyAnswerRules(kWindowProbe), WaitFrom::Send, 10, 1200, 158334us, 241667us},
        WaitCase{"Window9600", AnyAnswerRules(kWindowProbe), WaitFrom::Send, 10, 9600, 63542us, 73959us},
        WaitCase{"Window115200", AnyAnswerRules(kWindowProbe), WaitFrom::Send, 10, 115200, 51129us, 51997us},
        // From the last bit the probe's 80 bits are not counted: 50 and 150 bits.
        WaitCase{"WindowFromLastBit9600", AnyAnswerRules(kWindowProbe), WaitFrom::LastBit, 10, 9600, 55209us, 65625us},
        WaitCase{"Tool1200", StationRules(), WaitFrom::LastBit, 10, 1200, 108334us, 108334us},
        WaitCase{"Tool9600", StationRules(), WaitFrom::LastBit, 10, 9600, 57292us, 57292us},
        WaitCase{"Tool115200", StationRules(), WaitFrom::LastBit, 10, 115200, 50608us, 50608us},
        // 8E1 is 11 bits a character: 77 bits at 9600.
        WaitCase{"Tool9600Even", StationRules(), WaitFrom::LastBit, 11, 9600, 58021us, 58021us},
        // Function 0x11's answer length cannot be told from the request: the
        // longest RTU frame, 4 + 256 characters, bounds it.
        WaitCase{"UnknownAnswerLength", AnyAnswerRules(WithCrc({0x01, 0x11})), WaitFrom::Send, 10, 9600, 59375us, 320834us},
        WaitCase{"RateThatCannotDivide", StationRules(), WaitFrom::LastBit, 10, 0, 50000us, 50000us}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What came back ----

struct ExchangeCase {
    const char* name;
    ExchangeStatus status;
    // Matters beside BadReply, where it parts another station's frame from a damaged one. The
    // NoReply rows all read as Silent, whichever fault they carry.
    ReplyFault fault;
    ByteFrame reply;
    ProbeReply expected;
    // Empty unless the reply is an answer that carries a word. An empty optional equals only
    // another empty one, so those rows also prove that no word is made up.
    std::optional<std::uint16_t> word;
    // Goes into the exchange and is expected back unchanged; rows other than the exception leave
    // it at 0.
    std::uint8_t exceptionCode = 0;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class MastersExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(MastersExchange, IsJudged)
{
    const ExchangeCase& c = GetParam();
    Exchange exchange;
    exchange.status = c.status;
    exchange.fault = c.fault;
    exchange.reply = c.reply;
    exchange.exceptionCode = c.exceptionCode;
    const ProbeReading reading = ReadingOf(exchange);
    EXPECT_EQ(reading.reply, c.expected);
    EXPECT_EQ(reading.word, c.word);
    EXPECT_EQ(reading.exceptionCode, c.exceptionCode);
}

// The answer's data bytes 0x01 0x2C, high byte first, make 0x012C = 300, the word expected. A
// failed line reads as Lost and not as Silent, a difference CandidateProbe carries on into its
// outcome.
INSTANTIATE_TEST_SUITE_P(Detect, MastersExchange,
    ::testing::Values(
        ExchangeCase{"Answer", ExchangeStatus::Answer, ReplyFault::None, WithCrc({0x0C, 0x03, 0x02, 0x01, 0x2C}), ProbeReply::Answer, 300},
        ExchangeCase{"Exception", ExchangeStatus::Exception, ReplyFault::None, WithCrc({0x01, 0x83, 0x02}), ProbeReply::Exception, std::nullopt, 2},
        ExchangeCase{"Nothing", ExchangeStatus::NoReply, ReplyFault::Empty, {}, ProbeReply::Silent, std::nullopt},
        ExchangeCase{"OnlyALateAnswer", ExchangeStatus::NoReply, ReplyFault::Late, {}, ProbeReply::Silent, std::nullopt},
        ExchangeCase{"OnlyTheEcho", ExchangeStatus::NoReply, ReplyFault::EchoOnly, {}, ProbeReply::Silent, std::nullopt},
        ExchangeCase{"BadCrc", ExchangeStatus::BadReply, ReplyFault::BadCrc, {}, ProbeReply::Spoilt, std::nullopt},
        ExchangeCase{"CutShort", ExchangeStatus::BadReply, ReplyFault::TooShort, {}, ProbeReply::Spoilt, std::nullopt},
        ExchangeCase{"AnotherStations", ExchangeStatus::BadReply, ReplyFault::OtherStation, {}, ProbeReply::OtherStation, std::nullopt},
        ExchangeCase{"PortGone", ExchangeStatus::LineFailed, ReplyFault::Empty, {}, ProbeReply::Lost, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's path: what its reply assembler makes of the bytes a port
// brings during one probe's wait.
struct BytesCase {
    const char* name;
    // Decides which frames count as an answer: the same kind of reply from station 0x0D is foreign
    // to a read sent to 0x0C.
    ByteFrame request;
    std::vector<ByteFrame> arrivals; // 30 ms apart: each its own frame
    ProbeReply expected;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class BytesOnAPort : public ::testing::TestWithParam<BytesCase> {};

TEST_P(BytesOnAPort, AreJudgedAtTheEndOfTheWait)
{
    const BytesCase& c = GetParam();
    ReplyAssembler assembler;
    assembler.ResetLine(false);
    std::vector<ReplyCheck> dropped;
    // Every call that can move the assembler goes through here, because each step reports only its
    // own dropped frames and the final reading needs those of the whole wait.
    const auto take = [&dropped](const AssemblyStep& step) {
        dropped.insert(dropped.end(), step.dropped.begin(), step.dropped.end());
        return step;
    };
    take(assembler.Begin(c.request, ArrivalTime {0}));
    ArrivalTime at {0};
    std::optional<ReplyCheck> answer;
    for (const ByteFrame& bytes : c.arrivals) {
        at += 30ms;
        // Tells the assembler of the silence before the new bytes are fed, so that what came
        // earlier is closed as a frame of its own and does not run together with them.
        take(assembler.Quiet(at));
        // Only the step from Feed is looked at for an answer, so a row that expects one needs its
        // bytes to complete the frame by themselves, without the silence after them.
        const AssemblyStep step = take(assembler.Feed(bytes, at));
        if (step.state == Assembly::Answered)
            answer = step.answer;
    }
    // The last arrival has no later one to close it, so its silence is given here, before Expire
    // ends the wait.
    take(assembler.Quiet(at + 30ms));
    take(assembler.Expire());
    // A null answer leaves the judgement to the dropped frames, and with none of those either the
    // reading is Silent. A real answer wins over junk dropped before it, as in TheAnswerAfterJunk.
    EXPECT_EQ(ReadingOf(answer ? &*answer : nullptr, dropped).reply, c.expected);
}

// Asks station 12 for one register, so a matching answer has two data bytes.
const ByteFrame kIdRead = WithCrc({0x0C, 0x03, 0x00, 0x21, 0x00, 0x01});

ByteFrame Spoilt(ByteFrame frame)
{
    // XOR with a non-zero value always changes the last CRC byte and leaves station, function and
    // length intact, so the CRC is all that can be wrong. The frame must not be empty.
    frame.back() ^= 0x5A;
    return frame;
}

// The probe asks for five registers, hence the byte count 0x0A and ten data bytes in its answers.
// They come from station 1 although the probe went to station 0, and still count.
INSTANTIATE_TEST_SUITE_P(Detect, BytesOnAPort,
    ::testing::Values(
        BytesCase{"NothingCame", kWindowProbe, {}, ProbeReply::Silent},
        BytesCase{"AnExceptionToTheProbe", kWindowProbe, {WithCrc({0x01, 0x83, 0x02})}, ProbeReply::Exception},
        BytesCase{"TheAnswerAfterJunk", kWindowProbe,
                  {ByteFrame{0xFF}, WithCrc({0x01, 0x03, 0x0A, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x0C})}, ProbeReply::Answer},
        BytesCase{"TheAnswerWithABadCrc", kWindowProbe,
                  {Spoilt(WithCrc({0x01, 0x03, 0x0A, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x0C}))}, ProbeReply::Spoilt},
        BytesCase{"AnotherStationsAnswerToTheIdRead", kIdRead, {WithCrc({0x0D, 0x03, 0x02, 0x01, 0x2C})}, ProbeReply::OtherStation},
        // Spoilt first, then another station: the other station says more.
        BytesCase{"SpoiltThenAnotherStation", kIdRead,
                  {Spoilt(WithCrc({0x0C, 0x03, 0x02, 0x01, 0x2C})), WithCrc({0x0D, 0x03, 0x02, 0x01, 0x2C})},
                  ProbeReply::OtherStation}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One candidate, step by step ----

ProbeReading Answer(std::uint16_t word, ByteFrame frame = {})
{
    // The frame may stay empty because the candidate rows check what is made of the word, not the
    // bytes kept.
    return {ProbeReply::Answer, std::move(frame), word, 0};
}

const ProbeReading kException {ProbeReply::Exception, WithCrc({0x01, 0x83, 0x02}), std::nullopt, 2};

struct CandidateCase {
    const char* name;
    ProbeRules rules;
    // Must match the number of requests exactly: one too many fails at the missing request inside
    // the loop, one too few at the check that nothing more is asked.
    std::vector<ProbeReading> readings; // one for each request, in turn
    std::vector<std::string> sent;      // the requests asked for
    ProbeOutcome outcome;
    // Stays empty under the window's rules even when an answer brings a word, since that word is
    // not a station number there.
    std::optional<std::uint16_t> station;
    std::optional<std::uint16_t> hardwareId;
};

void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class Candidate : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(Candidate, AsksInTurnAndComesToItsOutcome)
{
    const CandidateCase& c = GetParam();
    CandidateProbe candidate(c.rules);
    std::vector<std::string> sent;
    for (const ProbeReading& reading : c.readings) {
        const auto request = candidate.NextRequest();
        // Stops the test here, because the request is dereferenced below.
        ASSERT_TRUE(request.has_value()) << "asked nothing more after " << sent.size();
        // Only the probe has a wait of its own (7 characters at 9600 and
        // 50 ms for the tool's, 15 for the window's from the last bit).
        const auto wait = candidate.Wait(WaitFrom::LastBit, 10, 9600, 50ms);
        // Nothing recorded yet means that this request is the probe, so the request must be added
        // to the list only after this check.
        if (sent.empty()) {
            ASSERT_TRUE(wait.has_value());
            EXPECT_EQ(wait->complete.count(), c.rules.askHardwareId ? 57292 : 65625);
        }
        else
            EXPECT_FALSE(wait.has_value()) << "the hardware-ID read takes the front end's time-out";
        sent.push_back(HexOf(*request));
        candidate.Take(reading);
    }
    // After the last reading the candidate must be finished: no request, and no wait for one
    // either.
    EXPECT_FALSE(candidate.NextRequest().has_value());
    EXPECT_FALSE(candidate.Wait(WaitFrom::LastBit, 10, 9600, 50ms).has_value());
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(candidate.Outcome(), c.outcome);
    EXPECT_EQ(candidate.Find().station, c.station);
    EXPECT_EQ(candidate.Find().hardwareId, c.hardwareId);
}

// The tool's probe reads station 0's register 0x0001; the ID is register 0x0021.
const std::string kStationProbe = HexOf(WithCrc({0x00, 0x03, 0x00, 0x01, 0x00, 0x01}));
// The station byte 0x0C is the 12 that the probe's answer gave, which shows that the second
// request is built from the first reply.
const std::string kIdReadOf12 = HexOf(WithCrc({0x0C, 0x03, 0x00, 0x21, 0x00, 0x01}));
const std::string kWindowProbeText = "00 03 00 00 00 05 84 18";

// Once the probe has given a station the outcome stays Answered, whatever becomes of the ID read;
// even a lost port only leaves the ID empty. An exception or a spoilt frame in reply to the tool's
// probe ends as Silent, whereas the window takes the exception as a find. Station 247 (0xF7) is
// the highest that is still asked for its ID.
INSTANTIATE_TEST_SUITE_P(Detect, Candidate,
    ::testing::Values(
        CandidateCase{"StationThenItsId", StationRules(), {Answer(12), Answer(300)}, {kStationProbe, kIdReadOf12},
                      ProbeOutcome::Answered, 12, 300},
        CandidateCase{"IdRefused", StationRules(), {Answer(12), kException}, {kStationProbe, kIdReadOf12},
                      ProbeOutcome::Answered, 12, std::nullopt},
        CandidateCase{"IdFromAnotherStation", StationRules(), {Answer(12), ProbeReading::Of(ProbeReply::OtherStation)},
                      {kStationProbe, kIdReadOf12}, ProbeOutcome::Answered, 12, std::nullopt},
        CandidateCase{"GoneDuringTheIdRead", StationRules(), {Answer(12), ProbeReading::Of(ProbeReply::Lost)},
                      {kStationProbe, kIdReadOf12}, ProbeOutcome::Answered, 12, std::nullopt},
        // Stations 0 and 248 cannot be asked on their own: no ID read.
        CandidateCase{"StationZero", StationRules(), {Answer(0)}, {kStationProbe}, ProbeOutcome::Answered, 0, std::nullopt},
        CandidateCase{"Station247", StationRules(), {Answer(247), Answer(5)},
                      {kStationProbe, HexOf(WithCrc({0xF7, 0x03, 0x00, 0x21, 0x00, 0x01}))}, ProbeOutcome::Answered, 247, 5},
        CandidateCase{"Station248", StationRules(), {Answer(248)}, {kStationProbe}, ProbeOutcome::Answered, 248, std::nullopt},
        CandidateCase{"ExceptionIsNoStation", StationRules(), {kException}, {kStationProbe}, ProbeOutcome::Silent, std::nullopt, std::nullopt},
        CandidateCase{"SpoiltIsNoStation", StationRules(), {ProbeReading::Of(ProbeReply::Spoilt)}, {kStationProbe}, ProbeOutcome::Silent, std::nullopt, std::nullopt},
        CandidateCase{"PortGone", StationRules(), {ProbeReading::Of(ProbeReply::Lost)}, {kStationProbe}, ProbeOutcome::Lost, std::nullopt, std::nullopt},
        CandidateCase{"WindowTakesAnException", AnyAnswerRules(kWindowProbe), {kException}, {kWindowProbeText},
                      ProbeOutcome::Answered, std::nullopt, std::nullopt},
        CandidateCase{"WindowTakesAnAnswer", AnyAnswerRules(kWindowProbe), {Answer(1)}, {kWindowProbeText},
                      ProbeOutcome::Answered, std::nullopt, std::nullopt},
        CandidateCase{"WindowSilent", AnyAnswerRules(kWindowProbe), {ProbeReading::Of(ProbeReply::Silent)}, {kWindowProbeText},
                      ProbeOutcome::Silent, std::nullopt, std::nullopt},
        CandidateCase{"WindowSpoilt", AnyAnswerRules(kWindowProbe), {ProbeReading::Of(ProbeReply::Spoilt)}, {kWindowProbeText},
                      ProbeOutcome::Silent, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Candidate, KeepsTheProbesAnswerForTheReport)
{
    CandidateProbe candidate(AnyAnswerRules(kWindowProbe));
    // The whole frame is kept, CRC included, even though an exception gives neither station nor
    // ID.
    candidate.Take(kException);
    EXPECT_EQ(HexOf(candidate.Find().answer), HexOf(WithCrc({0x01, 0x83, 0x02})));
}

// ---- The order of a run ----

using Steps = std::vector<std::pair<std::size_t, std::vector<std::size_t>>>;

// Runs a plan to its end and returns each mode with the ports offered at it. Every port of a step
// reports its outcome before Next is called again, since those outcomes decide which ports the
// next step holds.
Steps Walk(DetectionPlan& plan, const std::function<ProbeOutcome(std::size_t mode, std::size_t port)>& outcome)
{
    Steps steps;
    while (const auto step = plan.Next()) {
        steps.emplace_back(step->mode, step->ports);
        for (const std::size_t port : step->ports)
            plan.Take(port, outcome(step->mode, port));
    }
    return steps;
}

TEST(Plan, EveryPortAtEachModeInTurn)
{
    // Ports come first, then modes: three ports at two modes give two steps of three.
    DetectionPlan plan(3, 2);
    EXPECT_EQ(Walk(plan, [](std::size_t, std::size_t) { return ProbeOutcome::Silent; }),
              (Steps {{0, {0, 1, 2}}, {1, {0, 1, 2}}}));
}

TEST(Plan, APortThatDidNotOpenOrWentAwayIsLeftOutAndOneThatCouldNotTakeAModeIsNot)
{
    DetectionPlan plan(3, 4);
    // Port 1 drops out after mode 0 and port 0 after mode 2. Port 2 is refused a rate at mode 1
    // yet is offered mode 2, and its answers at modes 0 and 2 do not end its turn either, so mode
    // 3 is left with port 2 alone.
    const auto outcome = [](std::size_t mode, std::size_t port) {
        if (mode == 0 && port == 1)
            return ProbeOutcome::NotOpened;
        if (mode == 1 && port == 2)
            return ProbeOutcome::RateUnsupported;
        if (mode == 2 && port == 0)
            return ProbeOutcome::Lost;
        return port == 2 ? ProbeOutcome::Answered : ProbeOutcome::Silent;
    };
    EXPECT_EQ(Walk(plan, outcome), (Steps {{0, {0, 1, 2}}, {1, {0, 2}}, {2, {0, 2}}, {3, {2}}}));
}

TEST(Plan, EndsWhenNoPortIsLeft)
{
    DetectionPlan plan(2, 5);
    // Both ports fail at mode 0, so the other four modes give no step at all instead of steps with
    // an empty port list.
    EXPECT_EQ(Walk(plan, [](std::size_t, std::size_t) { return ProbeOutcome::NotOpened; }), (Steps {{0, {0, 1}}}));
}

TEST(Plan, NothingToTry)
{
    // With no modes or no ports the very first Next is already empty, so a caller's loop does not
    // start.
    DetectionPlan noModes(2, 0);
    EXPECT_FALSE(noModes.Next().has_value());
    DetectionPlan noPorts(0, 3);
    EXPECT_FALSE(noPorts.Next().has_value());
}

// ---- One unit at two modes ----

TEST(UnitsSeen, TheSameStationAndIdAreOneUnit)
{
    // One object serves all the checks, and each call remembers its find, so their order matters:
    // the second 12/300 is refused only because the first went in.
    UnitsSeen seen;
    // The answer frame is left empty, so that only the station and ID can tell two finds apart.
    const auto find = [](std::optional<std::uint16_t> station, std::optional<std::uint16_t> id) {
        return ProbeFind {{}, station, id};
    };
    EXPECT_TRUE(seen.FirstSighting(find(12, 300)));
    EXPECT_FALSE(seen.FirstSighting(find(12, 300))) << "at a second mode";
    EXPECT_TRUE(seen.FirstSighting(find(12, 301))) << "another unit at the same station";
    EXPECT_TRUE(seen.FirstSighting(find(13, 300)));
    EXPECT_TRUE(seen.FirstSighting(find(12, std::nullopt))) << "its ID unknown: not known to be the same";
    // A missing ID is remembered like a value of its own: station 12 without an ID is new once,
    // then known.
    EXPECT_FALSE(seen.FirstSighting(find(12, std::nullopt)));
}

} // namespace
