// tk47m calibrate on a fake line: a unit whose fine temperatures are what
// it measures plus its offset register, as the transmitter reports them,
// and a clock that moves only when the line or the cadence waits.
#include "line/FakeLine.h"
#include "unit/FakeUnit.h"

#include "cli/CalibrateCommand.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Block addresses as they go out on the wire: 0x003C is the 00 3C in kReadFine, 0x01F4 the 01 F4
// in kReadOffsets. Channel n sits at base + n - 1, so CH3's offset is at 0x01F6.
constexpr std::uint16_t kFineBlock = 0x003C;
constexpr std::uint16_t kOffsetBlock = 0x01F4;

// Hundredths of a degree as a two's complement register word: -13 becomes 0xFFF3, the FF F3 in the
// write frame below.
std::uint16_t Word(int value)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
}

// Everything a stream got, read back from its temporary file.
class Captured {
public:
    Captured()
        : m_file(std::tmpfile())
    {
    }
    // Closing also deletes the temporary file. A copy would close the same stream twice, hence the
    // deleted copy operations.
    ~Captured() { std::fclose(m_file); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    std::FILE* File() const { return m_file; }
    std::string Text() const
    {
        // A stream that was written must be repositioned before it is read; rewind also flushes
        // what is still buffered. Since each call starts from the beginning, Text() can be called
        // again and gives the whole text.
        std::rewind(m_file);
        std::string text;
        // An int, so that a byte of 0xFF is not taken for EOF.
        for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file))
            text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* m_file;
};

class Calibrate : public ::testing::Test {
protected:
    Calibrate()
    {
        // Runs for each request and brings the fine registers up to date before FakeUnit answers.
        // An offset written by one request therefore shows in the readings from the next request
        // on.
        m_line.SetResponder([this](const ByteFrame& request, const LineSettings& mode) -> std::vector<Arrival> {
            if (m_answers && *m_answers == 0)
                return {};
            if (m_answers)
                --*m_answers;
            // The reading it reports: what it measures, the offset in force added.
            for (std::uint16_t ch = 0; ch < 8; ++ch) {
                // The register is unsigned; the cast brings back the sign, so that 0xFFF3 lowers
                // the reading by 0.13.
                const auto offset = static_cast<std::int16_t>(m_unit.registers[kOffsetBlock + ch]);
                // Past its end a list holds its last value: with four entries, reads 0 to 3 take
                // one each and read 4 takes the fourth again. A list must never be empty, or at()
                // throws.
                const int measured = m_measured[ch].at(std::min(m_reads, m_measured[ch].size() - 1));
                // -2048 marks a channel in error. It is passed on without the offset, which would
                // turn it into an ordinary reading.
                m_unit.registers[kFineBlock + ch] = measured == -2048 ? Word(-2048) : Word(measured + offset);
            }
            // Only the low address byte is compared, enough to tell the fine block from the
            // offsets at 0xF4. Counting after the registers are filled makes the first read use
            // entry 0.
            if (request[1] == 0x03 && request[3] == kFineBlock)
                ++m_reads;
            return m_unit.Responder()(request, mode);
        });
        // Opening must send no request: the responder would find the channel lists still empty,
        // and the frame lists the tests expect begin with the offsets.
        EXPECT_FALSE(m_session.Open().has_value());
        for (auto& channel : m_measured)
            channel = {2500};
    }

    ExitCode Run(const CalibrateOptions& options, bool json = false)
    {
        Output output(m_out.File(), m_err.File(), json);
        // Does not sleep: it notes the deadline and sets the clock straight to it, so the tests
        // can use 1 s intervals and check afterwards when each wait was to end.
        const auto pause = [this](TimePoint deadline) {
            m_pauses.push_back(deadline);
            m_clock.Set(deadline);
        };
        return RunCalibrate(m_session, output, m_clock, pause, options);
    }

    // References are keyed by channel, from 1, in ten-thousandths of a degree: 250000 is 25.00 °C.
    // The measured values above are in hundredths, so the same temperature is 2500 there.
    static CalibrateOptions Options(std::map<int, calib::TenThousandths> references, int samples = 3)
    {
        CalibrateOptions options;
        options.settings.references = std::move(references);
        options.samples = samples;
        options.interval = 1s;
        return options;
    }

    // The frames sent without their CRC, and when.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const auto& written : m_line.Writes())
            sent.push_back(Hex(ByteFrame(written.frame.begin(), written.frame.end() - 2)));
        return sent;
    }
    std::vector<std::chrono::milliseconds> SentAt(const std::string& frame) const
    {
        std::vector<std::chrono::milliseconds> at;
        for (const auto& written : m_line.Writes()) {
            if (Hex(ByteFrame(written.frame.begin(), written.frame.end() - 2)) == frame)
                at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(written.at - m_clock.Start()));
        }
        return at;
    }

    // Without retries a silent unit costs one attempt of 100 ms, which is what the error text of
    // the silent unit test states.
    static LinkOptions Link()
    {
        LinkOptions options;
        options.master.timeout = 100ms;
        options.master.retries = 0;
        return options;
    }

    // The order matters: the line is built on the clock and the session on both, and members are
    // destroyed in reverse, so the session goes first.
    FakeClock m_clock;
    FakeLine m_line {m_clock};
    FakeUnit m_unit;
    Session m_session {m_line, m_clock, PortName {QStringLiteral("/dev/fake"), QStringLiteral("/dev/fake")}, Link()};
    // Per channel what it measures at each fine read, the last one held.
    std::array<std::vector<int>, 8> m_measured;
    // Fine reads answered so far, the index into each list of m_measured.
    std::size_t m_reads = 0;
    std::optional<int> m_answers; // requests answered before it falls silent
    std::vector<TimePoint> m_pauses;
    Captured m_out;
    Captured m_err;
};

// Modbus RTU requests to station 1, function 03: eight registers from the block's address, so all
// channels are read whichever are calibrated.
const std::string kReadOffsets = "01 03 01 F4 00 08";
const std::string kReadFine = "01 03 00 3C 00 08";

// The fourth CH1 value, 25.00, is what the reads after the write find. With the new +0.08 they
// give 25.08, so the residual of 0.08 shows that it comes from new samples and is not worked out
// from the first mean.
TEST_F(Calibrate, TrimsWritesVerifiedAndReadsTheResidual)
{
    // CH1 measures 24.90, 24.92, 24.94: mean 24.92, spread 0.04; CH2 25.13
    // with 0.05 in force, so it reads 25.18.
    m_measured[0] = {2490, 2492, 2494, 2500};
    m_measured[1] = {2513};
    m_unit.registers[kOffsetBlock + 1] = 5;

    EXPECT_EQ(Run(Options({{1, 250000}, {2, 250000}})), ExitCode::Done) << m_err.Text();

    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          kReadOffsets, kReadFine, kReadFine, kReadFine,
                          kReadOffsets,                       // the write's look before
                          "01 10 01 F4 00 02 04 00 08 FF F3", // CH1 +0.08, CH2 0.05 - 0.18 = -0.13
                          kReadOffsets,                       // read back
                          kReadFine, kReadFine, kReadFine,
                      }));
    // On the cadence: 1 s apart from the first, and again from an interval
    // after the write; each read goes out when its wait ends.
    const auto fineAt = SentAt(kReadFine);
    // Six fine reads need five waits, as the first goes out at once: two within the first round,
    // one after the write, two within the second round. These counts also guard the indexing
    // below.
    ASSERT_EQ(m_pauses.size(), 5U);
    ASSERT_EQ(fineAt.size(), 6U);
    const auto sinceStart = [this](TimePoint at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at - m_clock.Start());
    };
    EXPECT_EQ(m_pauses[1] - m_pauses[0], 1s);
    EXPECT_EQ(m_pauses[3] - m_pauses[2], 1s);
    EXPECT_EQ(m_pauses[4] - m_pauses[3], 1s);
    // Both times are cut to whole milliseconds, which can shift their difference by up to one.
    EXPECT_GE(sinceStart(m_pauses[0]) - fineAt[0], 999ms);
    // Read k follows wait k - 1. Read 0 has no wait before it and is left out.
    const std::size_t waited[] = {1, 2, 3, 4, 5};
    for (const std::size_t k : waited) {
        EXPECT_GE(fineAt[k], sinceStart(m_pauses[k - 1])) << k;
        EXPECT_LE(fineAt[k], sinceStart(m_pauses[k - 1]) + 10ms) << k;
    }
    // Write 6 is the read back: the offsets are 0, the samples 1 to 3, the look before the write 4
    // and the write itself 5.
    EXPECT_GE(m_pauses[2] - m_line.Writes()[6].at, 1s) << "an interval after the read back";

    // After: CH1 measures 25.00 + 0.08, CH2 25.13 - 0.13.
    EXPECT_EQ(m_out.Text(), "channel  reference °C  mean °C  spread °C  offset °C  new °C\n"
                            "CH1             25.00   24.920       0.04       0.00    0.08  trimmed\n"
                            "CH2             25.00   25.180       0.00       0.05   -0.13  trimmed\n"
                            "offsets written, verified\n"
                            "channel  mean after °C  residual °C\n"
                            "CH1             25.080        0.080\n"
                            "CH2             25.000        0.000\n");
    EXPECT_EQ(m_err.Text(), "");
}

TEST_F(Calibrate, DryRunReadsAndWritesNothing)
{
    m_measured[2] = {2480};
    // A dry run ends after its samples: there is no second look at the offsets, no write and no
    // second round. CH3 reads 24.80 against 25.00, so 0.2 is reported as the new offset but never
    // sent.
    EXPECT_EQ(Run([] {
                  auto options = Options({{3, 250000}}, 2);
                  options.dryRun = true;
                  return options;
              }(),
                  true),
              ExitCode::Done);
    EXPECT_EQ(Sent(), (std::vector<std::string>{kReadOffsets, kReadFine, kReadFine}));
    EXPECT_EQ(m_out.Text(), R"({"calibration":[{"channel":3,"mean":24.8,"new_offset":0.2,"offset":0,"reference":25,)"
                            R"("spread":0,"status":"trimmed"}],"written":false})"
                            "\n");
}

TEST_F(Calibrate, ARefusedChannelKeepsItsOffsetTheOthersAreWritten)
{
    // With the offset added they read 25.02 and 25.12, hence the mean of 25.07 in the table.
    m_measured[0] = {2490, 2500}; // spread 0.10, read with 0.12 in force
    m_measured[1] = {-2048};
    m_measured[2] = {2497};
    m_unit.registers[kOffsetBlock] = 12;

    // The exit code reports the refused channels even though CH3 was trimmed and written.
    EXPECT_EQ(Run(Options({{1, 250000}, {2, 250000}, {3, 250000}}, 2)), ExitCode::ChannelsRefused);
    // Frame 4 follows the offsets, two samples and the look before the write. A single register
    // goes out with function 06, where the two neighbours in the first test share one function 10
    // frame.
    EXPECT_EQ(Sent()[4], "01 06 01 F6 00 03") << "CH3 alone";
    EXPECT_EQ(m_unit.registers[kOffsetBlock], 12);
    const std::string out = m_out.Text();
    // Cut at the write's report, so only the first table is compared here.
    EXPECT_EQ(out.substr(0, out.find("offsets written")),
              "channel  reference °C  mean °C  spread °C  offset °C  new °C\n"
              "CH1             25.00   25.070       0.10       0.12       -  not settled\n"
              "CH2             25.00    error          -       0.00       -  in error\n"
              "CH3             25.00   24.970       0.00       0.00    0.03  trimmed\n");
}

TEST_F(Calibrate, AUnitThatFallsSilentMidRunIsLeftAsItWas)
{
    m_measured[0] = {2490};
    m_answers = 3; // the offsets and two samples

    EXPECT_EQ(Run(Options({{1, 250000}})), ExitCode::NoReply);
    // The last frame is the sample that got no answer. It stands there once, as nothing is
    // retried, and no write follows it.
    EXPECT_EQ(Sent(), (std::vector<std::string>{kReadOffsets, kReadFine, kReadFine, kReadFine}));
    EXPECT_EQ(m_unit.registers[kOffsetBlock], 0);
    EXPECT_EQ(m_out.Text(), "") << "no table of a run cut short";
    EXPECT_EQ(m_err.Text(), "tk47m: /dev/fake station 1: read fine-temperatures (sample 3 of 3) [01 03 00 3C 00 08 84 00]: "
                            "no reply within 100 ms (1 attempt); nothing was written\n");
}

TEST_F(Calibrate, NothingToWriteWhenEveryChannelReadsItsReference)
{
    // CH4 keeps the fixture's 25.00 with no offset in force, so its new offset equals the old one
    // and the run stops before the look that precedes a write.
    EXPECT_EQ(Run(Options({{4, 250000}})), ExitCode::Done);
    EXPECT_EQ(Sent(), (std::vector<std::string>{kReadOffsets, kReadFine, kReadFine, kReadFine}));
    EXPECT_NE(m_out.Text().find("unchanged\nnothing to write\n"), std::string::npos) << m_out.Text();
}

struct PrepareCase {
    const char* name;
    CalibrateArguments arguments;
    const char* error; // empty: accepted
    // Compared for accepted rows only; refused rows leave it empty.
    std::map<int, calib::TenThousandths> references;
};

// GoogleTest finds this by the argument's type and prints the row's name in failures instead of
// its raw bytes.
void PrintTo(const PrepareCase& row, std::ostream* out)
{
    *out << row.name;
}

// Values stay text, as on the command line. Empty channels stand for all eight.
CalibrateArguments With(std::string reference, std::string channels = {}, std::string maxSpread = "0.05")
{
    CalibrateArguments arguments;
    arguments.reference = std::move(reference);
    arguments.channels = std::move(channels);
    arguments.maxSpread = std::move(maxSpread);
    return arguments;
}

// -5.125 becomes -51250, keeping the third decimal that hundredths would lose. Refused rows give
// the whole message, which quotes the option and the text given.
const PrepareCase kPrepare[] = {
    {"AllChannelsByDefault", With("25"), "",
     {{1, 250000}, {2, 250000}, {3, 250000}, {4, 250000}, {5, 250000}, {6, 250000}, {7, 250000}, {8, 250000}}},
    {"SomeChannels", With("-5.125", "2,7"), "", {{2, -51250}, {7, -51250}}},
    {"NoReference", With(""), "calibrate: give --reference or --reference-file, one of them", {}},
    {"NotANumber", With("25C"), "calibrate: --reference 25C: must be °C, e.g. 25.00", {}},
    {"BadChannels", With("25", "0-8"), "calibrate: --channels 0-8: expected 1-8, 3 or 1,3,5-7", {}},
    {"NegativeSpread", With("25", "", "-0.01"), "calibrate: --max-spread -0.01: must be °C, 0 or more", {}},
};

class PrepareCalibrateTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareCalibrateTest, RefusesBeforeAnythingIsSent)
{
    const PrepareCase& row = GetParam();
    const auto prepared = PrepareCalibrate(row.arguments);
    // Compared as a string: the field is a char pointer, and comparing pointers would not compare
    // the text.
    if (std::string(row.error).empty()) {
        ASSERT_TRUE(prepared) << prepared.Error().message.toStdString();
        EXPECT_EQ(prepared->settings.references, row.references);
    } else {
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.Error().code, ExitCode::Usage);
        EXPECT_EQ(prepared.Error().message.toStdString(), row.error);
    }
}

// Row names become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calibrate, PrepareCalibrateTest, ::testing::ValuesIn(kPrepare),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
