/*
 * Checks the station scan and the station list parser without a bus. The verdict table plays
 * scripted readings into a StationScan, one for each request it makes, and compares both the reads
 * it asked for and the report it ends with. The remaining tests take single rules on their own:
 * the exception code kept for a foreign device, which reply faults spoil an answer, how long to
 * wait for a reply, and which station lists are accepted.
 */
#include "bus/StationList.h"
#include "bus/StationScan.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The length passed is the whole frame's, its CRC bytes included.
bool PassesCrc(const ByteFrame& frame)
{
    return CheckFrameCrc(frame, static_cast<std::int16_t>(frame.size()));
}

constexpr ScanReading kSilent {ScanOutcome::Silent};
constexpr ScanReading kGarbled {ScanOutcome::Garbled};
constexpr ScanReading Word(std::uint16_t word)
{
    return {ScanOutcome::Answer, word};
}
// The 0 only fills the place of the word, which an exception does not carry.
constexpr ScanReading Refused(std::uint8_t code)
{
    return {ScanOutcome::Exception, 0, code};
}

// Station 3's reads without their CRC: its station register 0x0001, its
// hardware ID 0x0021.
constexpr const char* kStationRead = "03 03 00 01 00 01";
constexpr const char* kIdRead = "03 03 00 21 00 01";

// The defaults fit a row without a collision. For differing IDs first and second hold the two IDs;
// for an answer naming another station first holds that station and second stays 0.
struct VerdictCase {
    const char* name;
    std::vector<ScanReading> readings; // answers to the reads, in turn
    std::vector<std::string> reads;    // the reads it asks for
    StationVerdict verdict;
    std::optional<std::uint16_t> hardwareId;
    CollisionSign sign = CollisionSign::None;
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};

// GoogleTest finds this by argument type and shows the row's name instead of its raw bytes.
void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

// Each row has to hold exactly as many readings as the scan asks for: one too many fails on the
// missing request, one too few on Done().
TEST_P(Verdicts, FollowFromTheReadings)
{
    const VerdictCase& c = GetParam();
    StationScan scan(3);
    std::vector<std::string> reads;
    for (const ScanReading& reading : c.readings) {
        const auto request = scan.NextRequest();
        // ASSERT and not EXPECT, since the request is dereferenced next.
        ASSERT_TRUE(request.has_value()) << "asked nothing more after " << reads.size() << " read(s)";
        ASSERT_TRUE(PassesCrc(*request));
        // The last two bytes are the CRC, checked just above, so the rows can spell the reads
        // without it.
        reads.push_back(BytesToHexText(ByteFrame(request->begin(), request->end() - 2)));
        scan.Take(reading);
    }
    EXPECT_EQ(reads, c.reads);
    EXPECT_TRUE(scan.Done());
    // Done() and an empty request have to agree, as a driver may go by either.
    EXPECT_FALSE(scan.NextRequest().has_value());
    const StationReport& report = scan.Report();
    EXPECT_EQ(report.station, 3);
    EXPECT_EQ(report.verdict, c.verdict);
    EXPECT_EQ(report.hardwareId, c.hardwareId);
    EXPECT_EQ(report.sign, c.sign);
    EXPECT_EQ(report.first, c.first);
    EXPECT_EQ(report.second, c.second);
}

// A garbled station read is repeated once, and only a clean answer the second time clears it;
// garbled then silent is still a collision. The ID is read twice, so that 4711 followed by 4712
// gives two units away. A garbled ID ends the scan at once, while a silent or refused first one is
// asked for again, and one ID out of two is enough to report it. The gateway exceptions 0x0A and
// 0x0B count as silence, whereas 0x02 to the station read means a foreign device.
INSTANTIATE_TEST_SUITE_P(StationScan, Verdicts, ::testing::Values(
    VerdictCase {"NothingAnswers", {kSilent}, {kStationRead}, StationVerdict::Silent, std::nullopt},
    VerdictCase {"OneUnit", {Word(3), Word(4711), Word(4711)}, {kStationRead, kIdRead, kIdRead}, StationVerdict::Unit, 4711},
    VerdictCase {"NoiseOnceThenAUnit", {kGarbled, Word(3), Word(7), Word(7)}, {kStationRead, kStationRead, kIdRead, kIdRead},
        StationVerdict::Unit, 7},
    VerdictCase {"GarbledTwice", {kGarbled, kGarbled}, {kStationRead, kStationRead}, StationVerdict::Collision,
        std::nullopt, CollisionSign::Garbled},
    VerdictCase {"GarbledThenSilent", {kGarbled, kSilent}, {kStationRead, kStationRead}, StationVerdict::Collision,
        std::nullopt, CollisionSign::Garbled},
    VerdictCase {"TwoIds", {Word(3), Word(4711), Word(4712)}, {kStationRead, kIdRead, kIdRead}, StationVerdict::Collision,
        std::nullopt, CollisionSign::IdsDiffer, 4711, 4712},
    VerdictCase {"AnIdGarbled", {Word(3), Word(4711), kGarbled}, {kStationRead, kIdRead, kIdRead},
        StationVerdict::Collision, std::nullopt, CollisionSign::Garbled},
    VerdictCase {"TheFirstIdGarbledEndsIt", {Word(3), kGarbled}, {kStationRead, kIdRead}, StationVerdict::Collision,
        std::nullopt, CollisionSign::Garbled},
    VerdictCase {"AnAnswerNamingAnotherStation", {Word(5)}, {kStationRead}, StationVerdict::Collision, std::nullopt,
        CollisionSign::OtherStation, 5},
    // Gone after its station answered: still a unit, with the ID it gave.
    VerdictCase {"UnpluggedAfterItsFirstId", {Word(3), Word(4711), kSilent}, {kStationRead, kIdRead, kIdRead},
        StationVerdict::Unit, 4711},
    VerdictCase {"UnpluggedBeforeItsId", {Word(3), kSilent, kSilent}, {kStationRead, kIdRead, kIdRead},
        StationVerdict::Unit, std::nullopt},
    VerdictCase {"SilentFirstThenAnId", {Word(3), kSilent, Word(9)}, {kStationRead, kIdRead, kIdRead}, StationVerdict::Unit, 9},
    VerdictCase {"AnotherKindOfDevice", {Refused(0x02)}, {kStationRead}, StationVerdict::Foreign, std::nullopt},
    VerdictCase {"AGatewayFindingNobody", {Refused(0x0B)}, {kStationRead}, StationVerdict::Silent, std::nullopt},
    VerdictCase {"AGatewayWithoutAPath", {Refused(0x0A)}, {kStationRead}, StationVerdict::Silent, std::nullopt},
    VerdictCase {"AnIdRefused", {Word(3), Refused(0x02), Refused(0x02)}, {kStationRead, kIdRead, kIdRead},
        StationVerdict::Unit, std::nullopt}));

TEST(StationScan, AForeignDeviceKeepsItsExceptionCode)
{
    StationScan scan(3);
    // Take works without NextRequest having been called before it.
    scan.Take(Refused(0x01));
    EXPECT_EQ(scan.Report().exceptionCode, 0x01);
}

// One reply fault and whether it counts as a garbled answer from the station asked.
struct SpoilCase {
    ReplyFault fault;
    bool spoils;
};

TEST(StationScan, OnlyFramesThatAnswerNobodySpoilAnAnswer)
{
    // A late answer belongs to the station asked before, an unrequested
    // frame to nobody asked; neither says anything about this station.
    const SpoilCase cases[] = {
        {ReplyFault::None, false}, {ReplyFault::Empty, false}, {ReplyFault::EchoOnly, false},
        {ReplyFault::Late, false}, {ReplyFault::Unrequested, false}, {ReplyFault::TooShort, true},
        {ReplyFault::BadCrc, true}, {ReplyFault::OtherStation, true}, {ReplyFault::OtherFunction, true},
        {ReplyFault::WrongLength, true}, {ReplyFault::OtherRegister, true},
    };
    // The fault is printed as its number, which tells the failing row.
    for (const SpoilCase& c : cases)
        EXPECT_EQ(SpoilsAnswer(c.fault), c.spoils) << static_cast<int>(c.fault);
}

// Seven characters are the whole answer to a read of one register: station, function, byte count,
// two data bytes and two of CRC. Rounding down would end the wait before the last character is
// through.
TEST(StationScan, WaitsTheAnswersWireTimeAndTheTurnaround)
{
    // Seven characters of 10 bits at 9600 bit/s: 70 / 9600 s = 7291.67 us,
    // rounded up; 11 bits (a parity bit) at 19200: 77 / 19200 s = 4010.42 us.
    EXPECT_EQ(ScanReplyWait(10.0, 9600, 50ms), 7292us + 50ms);
    // Without a turnaround the wire time stands alone, so the rounding up from 4010.42 shows
    // directly.
    EXPECT_EQ(ScanReplyWait(11.0, 19200, 0ms), 4011us);
}

// nullopt stands for a text that has to be refused.
struct ListCase {
    const char* text;
    std::optional<std::vector<std::uint8_t>> stations;
};

TEST(StationList, TakesRangesAndListsOfStationsFromOneTo247)
{
    // Station numbers 1 to 247, index 0 holding station 1; the largest still fits the eight bits.
    std::vector<std::uint8_t> all(247);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i + 1);
    // The order given is kept, so "9-11,3" ends with 3, and a repeated station stays at its first
    // place: "2,1-3" gives 2, 1, 3. Spaces around numbers and dashes do no harm. One bad part
    // refuses the whole text, as "1-248" does although most of its range is valid.
    const ListCase cases[] = {
        {"1-247", all},
        {"5", std::vector<std::uint8_t> {5}},
        {"1,2,5", std::vector<std::uint8_t> {1, 2, 5}},
        {"9-11,3", std::vector<std::uint8_t> {9, 10, 11, 3}},
        {"2,1-3", std::vector<std::uint8_t> {2, 1, 3}},
        {" 4 - 5 ", std::vector<std::uint8_t> {4, 5}},
        {"0", std::nullopt},
        {"248", std::nullopt},
        {"1-248", std::nullopt},
        {"5-1", std::nullopt},
        {"1,,2", std::nullopt},
        {"", std::nullopt},
        {"1-2-3", std::nullopt},
        {"x", std::nullopt},
        {"-3", std::nullopt},
    };
    // The text is quoted in the message so that the empty one can be seen.
    for (const ListCase& c : cases)
        EXPECT_EQ(ParseStationList(QString::fromLatin1(c.text)), c.stations) << '"' << c.text << '"';
}

} // namespace
