/*
 * Checks how several simulated units share one serial line: which of them answers a request, at
 * which line mode, and what the line carries when two answer together. A test builds a
 * TransmitterBus from a list of setups and passes it requests written as hex text. Ask turns the
 * outcome into one string, the reply body or the reason for silence, so that both kinds can be
 * compared as text. Writes change the units inside the bus, so the order of requests within a test
 * matters, while each parameterised case starts with a new bus.
 */
#include "TransmitterBus.h"

#include "sim/SimHarness.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

namespace {

// Tells a readable reply from two replies that collided. The length is narrowed to 16 bits signed,
// so a frame must stay below 32768 bytes.
bool PassesCrc(const ByteFrame& frame)
{
    return CheckFrameCrc(frame, static_cast<std::int16_t>(frame.size()));
}

constexpr LineMode k9600 {9600, 8, 'N', 1};
constexpr LineMode k19200 {19200, 8, 'N', 1};

// Stations 1, 2 and 5 on one line, told apart by their IDs 100, 200, 500
// (0x64, 0xC8, 0x1F4) and their CH1 resistances 10000, 20000 and 5000 Ohm.
std::vector<TransmitterSetup> ThreeUnits()
{
    struct Unit {
        std::uint16_t station;
        double ohms;
    };
    constexpr Unit kUnits[] = {{1, 10000}, {2, 20000}, {5, 5000}};
    std::vector<TransmitterSetup> units;
    for (const Unit& unit : kUnits) {
        TransmitterSetup setup;
        setup.settings.station = unit.station;
        // The product is an int and is narrowed here; it fits 16 bits up to station 655.
        setup.hardwareId = static_cast<std::uint16_t>(unit.station * 100);
        // Only CH1 differs between the units; the other channels keep the default sensor.
        setup.sensors[0].ohms = unit.ohms;
        units.push_back(setup);
    }
    return units;
}

// The reply body, or "silent: <why>".
std::string Ask(TransmitterBus& bus, std::string_view request, const LineMode& line = k9600)
{
    const BusOutcome outcome = bus.Take(Request(request), line, 0ms);
    return outcome.reply ? ReplyBody(*outcome.reply) : "silent: " + outcome.silence;
}

struct BusExchange {
    const char* name;
    const char* request;
    const char* reply;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BusExchange. Without it a failing case would be printed as raw bytes.
void PrintTo(const BusExchange& e, std::ostream* os)
{
    *os << e.name << ": " << e.request;
}

class ThreeStations : public ::testing::TestWithParam<BusExchange> {};

TEST_P(ThreeStations, EachRequestIsAnsweredByItsOwnUnitAlone)
{
    TransmitterBus bus(ThreeUnits());
    EXPECT_EQ(Ask(bus, GetParam().request), GetParam().reply);
}

// A reply reads station, function, byte count, data: "05 03 02 01 F4" is two bytes from station 5,
// 0x01F4 = 500. Temperatures are tenths, so 10.2 °C is 102 = 0x66 and 41.5 °C is 415 = 0x019F. A
// refusal sets the top bit of the function, 03 to 83, and adds an exception code.
INSTANTIATE_TEST_SUITE_P(TransmitterBus, ThreeStations, ::testing::Values(
    BusExchange {"FirstId", "01 03 00 21 00 01", "01 03 02 00 64"},
    BusExchange {"SecondId", "02 03 00 21 00 01", "02 03 02 00 C8"},
    BusExchange {"ThirdId", "05 03 00 21 00 01", "05 03 02 01 F4"},
    BusExchange {"ThirdStationRegister", "05 03 00 01 00 01", "05 03 02 00 05"},
    // 20 kOhm is 10.2 °C, 5 kOhm 41.5 °C with B 3950.
    BusExchange {"SecondTemperature", "02 03 00 28 00 01", "02 03 02 00 66"},
    BusExchange {"ThirdTemperature", "05 03 00 28 00 01", "05 03 02 01 9F"},
    BusExchange {"StationZeroIsTheFirstUnitsAlone", "00 03 00 21 00 01", "01 03 02 00 64"},
    BusExchange {"NoSuchStation", "03 03 00 21 00 01", "silent: addressed to station 3, devices are stations 1, 2, 5"},
    BusExchange {"RefusalComesFromTheUnitAddressed", "02 03 00 00 00 05", "02 83 02"}));

// Register 0x01F4 is CH1's offset and 0x0258 its B value. One unit gets an offset of 0x96 = 150,
// another B 0x0D6B = 3435, and the reads that follow must find the neighbours still at 0 and at
// 0x0F6E = 3950.
TEST(TransmitterBus, EachUnitKeepsItsOwnWrites)
{
    TransmitterBus bus(ThreeUnits());
    EXPECT_EQ(Ask(bus, "02 06 01 F4 00 96"), "02 06 01 F4 00 96");
    EXPECT_EQ(Ask(bus, "05 06 02 58 0D 6B"), "05 06 02 58 0D 6B");
    EXPECT_EQ(Ask(bus, "01 03 01 F4 00 01"), "01 03 02 00 00");
    EXPECT_EQ(Ask(bus, "02 03 01 F4 00 01"), "02 03 02 00 96");
    EXPECT_EQ(Ask(bus, "05 03 01 F4 00 01"), "05 03 02 00 00");
    EXPECT_EQ(Ask(bus, "01 03 02 58 00 01"), "01 03 02 0F 6E");
    EXPECT_EQ(Ask(bus, "05 03 02 58 00 01"), "05 03 02 0D 6B");
    // A write to station 0 is the first unit's too.
    EXPECT_EQ(Ask(bus, "00 06 01 F5 FF 6A"), "01 06 01 F5 FF 6A");
    EXPECT_EQ(Ask(bus, "02 03 01 F5 00 01"), "02 03 02 00 00");
    EXPECT_EQ(Ask(bus, "01 03 01 F5 00 01"), "01 03 02 FF 6A");
}

TEST(TransmitterBus, ABaudChangeMovesOnlyThatUnitAndOnlyAfterItsReply)
{
    TransmitterBus bus(ThreeUnits());
    EXPECT_EQ(Ask(bus, "02 06 00 03 00 06"), "02 06 00 03 00 06"); // at the old rate
    // With several units on the line the text names the station that was addressed; a lone unit is
    // called "device" instead.
    EXPECT_EQ(Ask(bus, "02 03 00 21 00 01"), "silent: line at 9600 8N1, station 2 listens at 19200 8N1");
    EXPECT_EQ(Ask(bus, "01 03 00 21 00 01"), "01 03 02 00 64");
    EXPECT_EQ(Ask(bus, "05 03 00 21 00 01"), "05 03 02 01 F4");
    EXPECT_EQ(Ask(bus, "02 03 00 21 00 01", k19200), "02 03 02 00 C8");
    EXPECT_EQ(Ask(bus, "01 03 00 21 00 01", k19200), "silent: line at 19200 8N1, station 1 listens at 9600 8N1");
}

TEST(TransmitterBus, StationZeroStaysWithTheFirstUnitWhateverItsRate)
{
    TransmitterBus bus(ThreeUnits());
    // Baud code 6 is 19200, so from the next request on the first unit no longer hears the 9600
    // line.
    EXPECT_EQ(Ask(bus, "01 06 00 03 00 06"), "01 06 00 03 00 06");
    // The others still listen at 9600, but station 0 is not theirs.
    EXPECT_EQ(Ask(bus, "00 03 00 21 00 01"), "silent: line at 9600 8N1, station 1 listens at 19200 8N1");
    EXPECT_EQ(Ask(bus, "00 03 00 21 00 01", k19200), "01 03 02 00 64");
}

TEST(TransmitterBus, AStationChangeHoldsFromTheNextRequest)
{
    TransmitterBus bus(ThreeUnits());
    EXPECT_EQ(Ask(bus, "02 06 00 01 00 07"), "02 06 00 01 00 07");
    // The stations are listed in the order of the setups, not sorted, so the changed unit keeps
    // its middle place.
    EXPECT_EQ(Ask(bus, "02 03 00 21 00 01"), "silent: addressed to station 2, devices are stations 1, 7, 5");
    EXPECT_EQ(Ask(bus, "07 03 00 21 00 01"), "07 03 02 00 C8");
    // Moved onto another unit's address, both answer it, at once.
    EXPECT_EQ(Ask(bus, "05 06 00 01 00 01"), "05 06 00 01 00 01");
    // Take is called directly because the CRC check needs the raw frame, which Ask has already
    // reduced to text. The two IDs, 100 and 500, make the colliding replies differ.
    const BusOutcome both = bus.Take(Request("01 03 00 21 00 01"), k9600, 0ms);
    // Must be an ASSERT: the next line dereferences the reply.
    ASSERT_TRUE(both.reply.has_value());
    EXPECT_FALSE(PassesCrc(*both.reply)) << ReplyBody(*both.reply);
}

// Stations 3 and 3 (IDs 300 and 301) and 4 on one line.
std::vector<TransmitterSetup> TwoAtStationThree(std::uint16_t secondBaudCode = 5)
{
    std::vector<TransmitterSetup> units;
    std::uint16_t id = 300;
    // The list type is spelled out so that the elements are 16-bit; a bare braced list of these
    // literals would hold ints.
    for (const std::uint16_t station : std::initializer_list<std::uint16_t> {3, 3, 4}) {
        TransmitterSetup setup;
        setup.settings.station = station;
        setup.hardwareId = id++;
        units.push_back(setup);
    }
    // Code 5 leaves both units of station 3 at 9600, where they collide; code 6 moves the second
    // to 19200, which separates them.
    units[1].settings.baudCode = secondBaudCode;
    return units;
}

TEST(TransmitterBus, TwoUnitsAtOneStationAnswerAtOnceAndTheLineCarriesNoValidFrame)
{
    TransmitterBus bus(TwoAtStationThree());
    // Even the station register, which both hold alike, comes out spoilt.
    for (const char* request : {"03 03 00 01 00 01", "03 03 00 21 00 01"}) {
        const BusOutcome outcome = bus.Take(Request(request), k9600, 0ms);
        ASSERT_TRUE(outcome.reply.has_value()) << request;
        EXPECT_FALSE(PassesCrc(*outcome.reply)) << request << ": " << ReplyBody(*outcome.reply);
        // Seven bytes is a full reply to a read of one register: station, function, byte count,
        // two data bytes and two CRC bytes. The collision must not shorten it.
        EXPECT_GE(outcome.reply->size(), 7U) << request;
    }
    // The unit at station 4 is not disturbed by the shared address: its ID is 302 = 0x012E.
    EXPECT_EQ(Ask(bus, "04 03 00 21 00 01"), "04 03 02 01 2E");
}

TEST(TransmitterBus, BothUnitsAtOneStationKeepAWriteToIt)
{
    TransmitterBus bus(TwoAtStationThree());
    const BusOutcome outcome = bus.Take(Request("03 06 01 F4 00 96"), k9600, 0ms);
    EXPECT_TRUE(outcome.settingsChanged);
    // The settings are read from the units themselves, since a read over the line would collide
    // just as the write's reply did.
    EXPECT_EQ(bus.Units()[0].Settings().offsets[0], 0x96);
    EXPECT_EQ(bus.Units()[1].Settings().offsets[0], 0x96);
    EXPECT_EQ(bus.Units()[2].Settings().offsets[0], 0);
}

TEST(TransmitterBus, OfTwoUnitsAtOneStationOnlyTheOneAtTheLinesRateAnswers)
{
    TransmitterBus bus(TwoAtStationThree(6)); // the second listens at 19200
    EXPECT_EQ(Ask(bus, "03 03 00 21 00 01"), "03 03 02 01 2C");
    EXPECT_EQ(Ask(bus, "03 03 00 21 00 01", k19200), "03 03 02 01 2D");
}

TEST(TransmitterBus, AloneOnTheLineItSpeaksOfTheDevice)
{
    TransmitterBus bus({TransmitterSetup {}});
    EXPECT_EQ(Ask(bus, "05 03 00 21 00 01"), "silent: addressed to station 5, device is station 1");
    EXPECT_EQ(Ask(bus, "01 03 00 21 00 01", k19200), "silent: line at 19200 8N1, device listens at 9600 8N1");
    // An unknown line mode is shown as "?" and matches no unit, so even a correctly addressed
    // request gets silence.
    EXPECT_EQ(bus.Take(Request("01 03 00 21 00 01"), std::nullopt, 0ms).silence,
        "line at ?, device listens at 9600 8N1");
}

struct ChangeCase {
    const char* name;
    const char* request;
    bool ignoreWrites;
    bool changed;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsChange : public ::testing::TestWithParam<ChangeCase> {};

// What --state saves on: only a write that leaves a unit keeping something new.
TEST_P(SettingsChange, IsReportedOnlyWhenAUnitKeepsSomethingNew)
{
    std::vector<TransmitterSetup> units = ThreeUnits();
    for (TransmitterSetup& unit : units)
        unit.ignoreWrites = GetParam().ignoreWrites;
    TransmitterBus bus(units);
    // Taken before the request, so that the reported flag can be held against a real comparison of
    // the settings.
    const auto before = bus.Settings();
    const BusOutcome outcome = bus.Take(Request(GetParam().request), k9600, 0ms);
    // Refused and ignored writes are answered too, so silence here would mean that the request
    // never reached a unit.
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(outcome.settingsChanged, GetParam().changed);
    EXPECT_EQ(bus.Settings() != before, GetParam().changed);
}

// SameValueAgain writes 0x0F6E = 3950, the B value already held, and RefusedWrite asks for station
// 0x012C = 300. NewOffset and IgnoredWrite send the same request and differ only in ignoreWrites.
INSTANTIATE_TEST_SUITE_P(TransmitterBus, SettingsChange, ::testing::Values(
    ChangeCase {"Read", "02 03 01 F4 00 08", false, false},
    ChangeCase {"NewOffset", "02 06 01 F4 00 96", false, true},
    ChangeCase {"NewBValues", "05 10 02 58 00 02 04 0D 6B 0D 6B", false, true},
    ChangeCase {"NewStation", "05 06 00 01 00 09", false, true},
    ChangeCase {"NewBaud", "00 06 00 03 00 07", false, true},
    ChangeCase {"NewParity", "01 06 00 09 00 02", false, true},
    ChangeCase {"SameValueAgain", "02 06 02 58 0F 6E", false, false},
    ChangeCase {"RefusedWrite", "02 06 00 01 01 2C", false, false},
    ChangeCase {"IgnoredWrite", "02 06 01 F4 00 96", true, false}));

} // namespace
