/*
 * Drives a single simulated transmitter with request frames and checks its register reads,
 * refusals, kept writes, line settings and slow drift. Bench puts a known resistance on each
 * channel, so the expected register values can be worked out beforehand. Ask compares replies as
 * hex text, while Register returns one register as a number for the drift tests. The time since
 * start is an argument of every request, so drift is tested without waiting. Settings live in the
 * device, so within a test a later request sees what an earlier one wrote.
 */
#include "Transmitter.h"

#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

namespace {

// Resistances from the inverse of the B equation, R = 10 kOhm * exp(B (1/T - 1/298.15 K)),
// so that each channel sits at a known temperature.
constexpr double kZeroCelsiusAt3950 = 33620.60;
constexpr double kFiftyCelsiusAt3950 = 3588.18;
// Larger than 65535 on purpose: it saturates the single-register resistance and needs the 32-bit
// one.
constexpr double kMinusTwentyAt3950 = 105384.69;
constexpr double kZeroCelsiusAt3435 = 28704.29;

// Index 0 is CH1. Channels 1, 7 and 8 are left at the default 10 kOhm, which reads 25.0 °C. The
// settings stay at their defaults as well, and one test relies on that when it compares them with
// an empty TransmitterSettings.
TransmitterSetup Bench()
{
    TransmitterSetup setup;
    setup.hardwareId = 300;
    setup.sensors[1].ohms = kZeroCelsiusAt3950;
    setup.sensors[2].ohms = kFiftyCelsiusAt3950;
    setup.sensors[3].ohms = kMinusTwentyAt3950;
    setup.sensors[4].open = true;
    setup.sensors[5].ohms = kZeroCelsiusAt3435;
    return setup;
}

// The reply body to a request given as hex text, "silent" when there is none.
std::string Ask(Transmitter& device, std::string_view request, std::chrono::milliseconds sinceStart = 0ms)
{
    const auto reply = device.Answer(Request(request), sinceStart);
    return reply ? ReplyBody(*reply) : "silent";
}

struct Exchange {
    const char* request;
    const char* reply;
};

void PrintTo(const Exchange& e, std::ostream* os)
{
    *os << e.request;
}

// One request to a device in the bench state.
class Exchanges : public ::testing::TestWithParam<Exchange> {};

// Every case gets its own device, so the order of the cases does not matter.
TEST_P(Exchanges, FromTheBenchState)
{
    Transmitter device(Bench());
    EXPECT_EQ(Ask(device, GetParam().request), GetParam().reply);
}

// The eight channels lie in consecutive registers: tenths from 0x0028, hundredths from 0x003C,
// ohms from 0x0050, and 32-bit ohms from 0x0320 with two registers each, so CH4 is at 0x0320 + 2 *
// 3 = 0x0326. Temperatures are two's complement: FF 38 is -200, or -20.0 °C. F8 00 marks a channel
// without a temperature. Ohms are rounded, so 33620.60 reads 33621 = 0x8355.
INSTANTIATE_TEST_SUITE_P(Reads, Exchanges, ::testing::Values(
    // 10 kOhm is 25.0 °C: 250 tenths and 2500 hundredths.
    Exchange {"01 03 00 28 00 01", "01 03 02 00 FA"},
    Exchange {"01 03 00 3C 00 01", "01 03 02 09 C4"},
    Exchange {"01 03 00 29 00 01", "01 03 02 00 00"},
    Exchange {"01 03 00 2A 00 01", "01 03 02 01 F4"},       // 50.0 °C
    Exchange {"01 03 00 3E 00 01", "01 03 02 13 88"},       // 50.00 °C
    Exchange {"01 03 00 2B 00 01", "01 03 02 FF 38"},       // -20.0 °C
    Exchange {"01 03 00 3F 00 01", "01 03 02 F8 30"},       // -20.00 °C
    Exchange {"01 03 00 2C 00 01", "01 03 02 F8 00"},       // open sensor, both blocks
    Exchange {"01 03 00 40 00 01", "01 03 02 F8 00"},
    Exchange {"01 03 00 28 00 08",
        "01 03 10 00 FA 00 00 01 F4 FF 38 F8 00 00 1E 00 FA 00 FA"},
    Exchange {"01 03 00 50 00 01", "01 03 02 27 10"},       // 10000 Ohm
    Exchange {"01 03 00 53 00 01", "01 03 02 FF FF"},       // 105385 Ohm saturates
    Exchange {"01 03 00 54 00 01", "01 03 02 FF FF"},       // open
    Exchange {"01 03 03 26 00 02", "01 03 04 00 01 9B A9"}, // 105385 Ohm, upper word first
    Exchange {"01 03 03 28 00 02", "01 03 04 FF FF FF FF"},
    Exchange {"01 03 03 20 00 10",
        "01 03 20 00 00 27 10 00 00 83 55 00 00 0E 04 00 01 9B A9 FF FF FF FF 00 00 70 20 00 00 27 10 00 00 27 10"},
    Exchange {"01 03 00 01 00 01", "01 03 02 00 01"},       // station
    Exchange {"01 03 00 03 00 01", "01 03 02 00 05"},       // baud code 5: 9600
    Exchange {"01 03 00 08 00 02", "01 03 04 00 00 00 00"}, // stop bits, parity
    Exchange {"01 03 00 20 00 02", "01 03 04 00 FD 01 2C"}, // 25.3 °C, ID 300
    Exchange {"01 03 02 58 00 01", "01 03 02 0F 6E"},       // B 3950
    Exchange {"01 03 01 F4 00 01", "01 03 02 00 00"},
    // Station 0 is answered, from the device's own address.
    Exchange {"00 03 00 28 00 01", "01 03 02 00 FA"}));

// The last byte is the Modbus exception code: 01 for an unknown function, 02 for a bad address, 03
// for a bad value or count. A count of 0 or of 0x7E = 126 is bad in itself, one above the Modbus
// limit of 125. The read of two registers from 0xFFFF must not wrap round to address 0. The last
// case claims two registers but carries only two data bytes instead of four.
INSTANTIATE_TEST_SUITE_P(Refusals, Exchanges, ::testing::Values(
    Exchange {"01 04 00 28 00 01", "01 84 01"},
    Exchange {"01 11", "01 91 01"},
    Exchange {"01 03 01 00 00 01", "01 83 02"},
    Exchange {"01 03 00 01 00 03", "01 83 02"},             // 0x0002 is no register
    Exchange {"01 03 00 2F 00 02", "01 83 02"},             // runs past the block
    Exchange {"00 03 00 00 00 05", "01 83 02"},             // the detection probe
    Exchange {"01 03 FF FF 00 02", "01 83 02"},
    Exchange {"01 03 00 28 00 00", "01 83 03"},
    Exchange {"01 03 00 28 00 7E", "01 83 03"},
    Exchange {"01 06 00 21 00 05", "01 86 02"},             // ID is read-only
    Exchange {"01 06 00 28 00 05", "01 86 02"},             // so are temperatures
    Exchange {"01 06 00 01 01 2C", "01 86 03"},             // station 300
    Exchange {"01 06 00 01 00 00", "01 86 03"},
    Exchange {"01 06 00 03 00 01", "01 86 03"},             // "不支持"
    Exchange {"01 06 00 03 00 0C", "01 86 03"},
    Exchange {"01 06 00 09 00 03", "01 86 03"},
    Exchange {"01 10 01 FA 00 03 06 00 01 00 02 00 03", "01 90 02"},
    Exchange {"01 10 01 F4 00 02 02 00 01", "01 90 03"}));

TEST(Transmitter, IgnoresOtherStationsAndBadCrc)
{
    Transmitter device(Bench());
    EXPECT_EQ(Ask(device, "05 03 00 28 00 01"), "silent");
    ByteFrame spoilt = Request("01 03 00 28 00 01");
    // One flipped bit in the frame's last byte is enough to break the CRC. The device must then
    // stay silent rather than refuse, since nothing in the frame can be relied on, not even the
    // station.
    spoilt.back() ^= 0x01;
    EXPECT_FALSE(device.Answer(spoilt, 0ms).has_value());
}

TEST(Transmitter, OffsetsAreKeptAndAddToBothTemperatureBlocks)
{
    Transmitter device(Bench());
    EXPECT_EQ(Ask(device, "01 06 01 F4 00 96"), "01 06 01 F4 00 96"); // +1.50 °C
    EXPECT_EQ(Ask(device, "01 06 01 F5 FF 6A"), "01 06 01 F5 FF 6A"); // -1.50 °C
    EXPECT_EQ(Ask(device, "01 03 01 F4 00 02"), "01 03 04 00 96 FF 6A");
    // Offsets are in hundredths and are scaled for the tenths block: 25.0 + 1.50 gives 265 =
    // 0x0109, and 0.0 - 1.50 gives -15 = 0xFFF1. The hundredths block takes them as they are, 2650
    // = 0x0A5A.
    EXPECT_EQ(Ask(device, "01 03 00 28 00 02"), "01 03 04 01 09 FF F1");   // 26.5, -1.5
    EXPECT_EQ(Ask(device, "01 03 00 3C 00 02"), "01 03 04 0A 5A FF 6A");   // 26.50, -1.50
}

TEST(Transmitter, WriteOfEightOffsetsIsAllOrNothing)
{
    Transmitter device(Bench());
    // Includes -1, -2 and both ends of the signed 16-bit range, 0x7FFF and 0x8000, so that
    // clipping or a lost sign would show up in the read.
    constexpr const char* kEight = "00 01 00 02 00 03 00 04 FF FF FF FE 7F FF 80 00";
    EXPECT_EQ(Ask(device, std::string("01 10 01 F4 00 08 10 ") + kEight), "01 10 01 F4 00 08");
    EXPECT_EQ(Ask(device, "00 03 01 F4 00 08"), std::string("01 03 10 ") + kEight);

    // One register past the block refuses the whole write.
    EXPECT_EQ(Ask(device, "01 10 01 F5 00 08 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), "01 90 02");
    // The refused write ran from 0x01F5 to 0x01FC, and the block ends at 0x01FB. Its first seven
    // registers were valid, so a device that stored values before checking the whole range would
    // now read zeros.
    EXPECT_EQ(Ask(device, "01 03 01 F4 00 08"), std::string("01 03 10 ") + kEight);
}

TEST(Transmitter, BValuesAreKeptUnsignedAndUsedForTheTemperature)
{
    Transmitter device(Bench());
    // Channel 6 is at 0 °C for B 3435; with the default 3950 it reads warmer.
    EXPECT_NE(Ask(device, "01 03 00 2D 00 01"), "01 03 02 00 00");
    // 0x025D is 0x0258 + 5, the B value of CH6, and 0x0D6B is 3435.
    EXPECT_EQ(Ask(device, "01 06 02 5D 0D 6B"), "01 06 02 5D 0D 6B");
    EXPECT_EQ(Ask(device, "01 03 00 2D 00 01"), "01 03 02 00 00");
    EXPECT_EQ(Ask(device, "01 03 00 41 00 01"), "01 03 02 00 00");

    // As an unsigned number this is 65436; taken as signed it would be -100.
    EXPECT_EQ(Ask(device, "01 06 02 58 FF 9C"), "01 06 02 58 FF 9C");
    EXPECT_EQ(Ask(device, "01 03 02 58 00 01"), "01 03 02 FF 9C");

    // B 0 gives no temperature: the error value, like an open sensor.
    EXPECT_EQ(Ask(device, "01 06 02 59 00 00"), "01 06 02 59 00 00");
    // CH2 read 0.0 °C in the bench state, so the error value can only come from the new B.
    EXPECT_EQ(Ask(device, "01 03 00 29 00 01"), "01 03 02 F8 00");
}

TEST(Transmitter, NewStationHoldsFromTheRequestAfterItsWrite)
{
    Transmitter device(Bench());
    EXPECT_EQ(Ask(device, "01 06 00 01 00 07"), "01 06 00 01 00 07"); // reply from the old address
    // The old address is dead at once, although the reply to the write still came from it.
    EXPECT_EQ(Ask(device, "01 03 00 01 00 01"), "silent");
    EXPECT_EQ(Ask(device, "07 03 00 01 00 01"), "07 03 02 00 07");
    // Station 0 keeps working after the change, and the reply shows the address now in force. That
    // makes it a way to find a device whose station is not known.
    EXPECT_EQ(Ask(device, "00 03 00 01 00 01"), "07 03 02 00 07");
}

TEST(Transmitter, ListensOnTheModeItsCodesName)
{
    Transmitter device(Bench());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(device.ListeningMode(), (LineMode {9600, 8, 'N', 1}));
    Ask(device, "01 06 00 03 00 0B");
    EXPECT_EQ(device.ListeningMode(), (LineMode {115200, 8, 'N', 1}));
    Ask(device, "01 06 00 08 00 02");
    Ask(device, "01 06 00 09 00 02");
    // Three separate writes add up: the baud code set earlier must survive the later stop bit and
    // parity writes.
    EXPECT_EQ(device.ListeningMode(), (LineMode {115200, 8, 'E', 2}));
    Ask(device, "01 06 00 08 00 01"); // 1.5 stop bits: no PC port offers them
    // Baud and parity are still valid; a single setting that cannot be expressed leaves no mode at
    // all.
    EXPECT_EQ(device.ListeningMode(), std::nullopt);
}

TEST(Transmitter, IgnoringWritesAnswersThemButKeepsNothing)
{
    TransmitterSetup setup = Bench();
    setup.ignoreWrites = true;
    Transmitter device(setup);
    // The echo is the same as for a write that was kept, so a master can notice the difference
    // only by reading back.
    EXPECT_EQ(Ask(device, "01 06 01 F4 00 96"), "01 06 01 F4 00 96");
    EXPECT_EQ(Ask(device, "01 10 02 58 00 02 04 0D 6B 0D 6B"), "01 10 02 58 00 02");
    EXPECT_EQ(Ask(device, "01 03 01 F4 00 01"), "01 03 02 00 00");
    EXPECT_EQ(Ask(device, "01 03 02 58 00 02"), "01 03 04 0F 6E 0F 6E");

    // Not even the line settings: the device stays where it was.
    EXPECT_EQ(Ask(device, "01 06 00 01 00 07"), "01 06 00 01 00 07");
    EXPECT_EQ(Ask(device, "01 06 00 03 00 0B"), "01 06 00 03 00 0B");
    EXPECT_EQ(Ask(device, "07 03 00 01 00 01"), "silent");
    EXPECT_EQ(Ask(device, "01 03 00 01 00 01"), "01 03 02 00 01");
    EXPECT_EQ(device.ListeningMode(), (LineMode {9600, 8, 'N', 1}));
    EXPECT_EQ(device.Settings(), TransmitterSettings {});

    // What the device would refuse it still refuses.
    EXPECT_EQ(Ask(device, "01 06 00 01 01 2C"), "01 86 03");
    EXPECT_EQ(Ask(device, "01 06 00 21 00 05"), "01 86 02");
}

// One register read as a signed number, at a time since start.
int Register(Transmitter& device, std::uint16_t address, std::chrono::milliseconds at)
{
    // The address goes high byte first, as Modbus has it; the CRC is added last because it covers
    // all the bytes before it.
    ByteFrame request {0x01, 0x03, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0x00, 0x01};
    AppendCrc(request);
    const auto reply = device.Answer(request, at);
    // A good reply to a one-register read is exactly 7 bytes, a refusal only 5. The value returned
    // instead lies outside the 16-bit range, so it cannot be mistaken for a reading.
    if (!reply || reply->size() != 7)
        return std::numeric_limits<int>::min();
    // The narrowing restores the sign: FF 6A is 65386 as an int and becomes -150. Callers that
    // read an unsigned register have to cast back.
    return static_cast<std::int16_t>((*reply)[3] << 8 | (*reply)[4]);
}

constexpr std::uint16_t kHundredthsCh1 = 0x003C;
constexpr std::uint16_t kOhmsCh1 = 0x0050;
constexpr auto kSampleStep = 250ms;

// Eight channels at 10 kOhm (25.00 °C), drifting; the clock is the test's.
class Drift : public ::testing::Test {
protected:
    static TransmitterSetup Drifting()
    {
        TransmitterSetup setup;
        setup.drift = true;
        return setup;
    }

    // A channel's hundredths over one period, one sample each kSampleStep from `from`.
    std::vector<int> OnePeriod(int channel, std::chrono::milliseconds from = 0ms)
    {
        std::vector<int> samples;
        // The end is left out, because that sample would be the first of the next period and would
        // repeat this one's first value.
        for (auto at = from; at < from + kDriftPeriod; at += kSampleStep)
            samples.push_back(Register(m_device, static_cast<std::uint16_t>(kHundredthsCh1 + channel), at));
        return samples;
    }

    // GoogleTest builds a new fixture for each test, so no device is shared between tests.
    Transmitter m_device {Drifting()};
};

TEST_F(Drift, EachChannelSwingsAFewTenthsOfADegreeAroundItsValue)
{
    for (int channel = 0; channel < kChannels; ++channel) {
        SCOPED_TRACE("CH" + std::to_string(channel + 1));
        const std::vector<int> samples = OnePeriod(channel);
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        // Values are hundredths: 40 is 0.4 °C from top to bottom, and the limits below keep the
        // curve within 0.40 °C of 25.00 °C. The step limit of 2 per 250 ms sample allows at most
        // 0.08 °C a second.
        EXPECT_GE(*high - *low, 40) << "less than 0.4 °C from top to bottom";
        EXPECT_LE(*high - *low, 80) << "more than 0.8 °C from top to bottom";
        EXPECT_GE(*low, 2500 - 40);
        EXPECT_LE(*high, 2500 + 40);
        // Slowly: a watch polling every second sees a smooth curve.
        for (std::size_t i = 1; i < samples.size(); ++i)
            EXPECT_LE(std::abs(samples[i] - samples[i - 1]), 2) << "at sample " << i;
    }
}

TEST_F(Drift, RepeatsEveryPeriodWithEachChannelInItsOwnPhase)
{
    // Holds the sample index of each channel's minimum. Equal indices fall together in a set, so
    // fewer than eight entries at the end means that two channels share a phase.
    std::set<std::ptrdiff_t> coldest;
    for (int channel = 0; channel < kChannels; ++channel) {
        const std::vector<int> samples = OnePeriod(channel);
        EXPECT_EQ(OnePeriod(channel, kDriftPeriod), samples) << "CH" << channel + 1;
        // A period further away would also reveal an error that builds up with time, which the
        // neighbouring period might hide.
        EXPECT_EQ(OnePeriod(channel, 5 * kDriftPeriod), samples) << "CH" << channel + 1;
        coldest.insert(std::min_element(samples.begin(), samples.end()) - samples.begin());
    }
    EXPECT_EQ(coldest.size(), std::size_t {kChannels}) << "two channels are coldest at the same moment";
}

TEST_F(Drift, ResistanceRegistersDriftWithTheTemperature)
{
    // The temperature curve supplies the moments of the extremes; the resistance is then read at
    // those same times.
    const std::vector<int> samples = OnePeriod(0);
    const auto at = [](std::ptrdiff_t index) { return kSampleStep * index; };
    const auto warmest = at(std::max_element(samples.begin(), samples.end()) - samples.begin());
    const auto coldest = at(std::min_element(samples.begin(), samples.end()) - samples.begin());
    // An NTC: warmer is fewer ohms.
    EXPECT_LT(static_cast<std::uint16_t>(Register(m_device, kOhmsCh1, warmest)), 10000);
    EXPECT_GT(static_cast<std::uint16_t>(Register(m_device, kOhmsCh1, coldest)), 10000);
}

TEST_F(Drift, LeavesOpenSensorsOpenAndStillDevicesStill)
{
    TransmitterSetup setup = Bench();
    Transmitter still(setup);
    setup.drift = true;
    Transmitter drifting(setup);
    // Two of the times are nonzero, so a still device that drifted after all would be noticed away
    // from the start.
    for (const auto at : {0ms, 7300ms, 41000ms}) {
        EXPECT_EQ(Register(drifting, kHundredthsCh1 + 4, at), Transmitter::kErrorValue);
        EXPECT_EQ(Register(still, kHundredthsCh1, at), 2500);
        EXPECT_EQ(Register(still, kHundredthsCh1 + 2, at), 5000);
    }
}

} // namespace
