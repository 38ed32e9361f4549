// A line's polling in driven time: a scripted line and units behind it, a
// clock that moves only when the line waits, and the metrics the service
// renders from the line's figures. Every time and count below is worked out
// by hand at 10000 bit/s 8N1, where a character takes exactly 1 ms: a read
// request is 8 ms on the wire, the temperatures' answer 21 ms (3 + 16 + 2),
// the module temperature and ID's 9 ms, an exception 5 ms.

#include "line/FakeLine.h"
#include "service/LinePoller.h"
#include "service/ServiceMetrics.h"
#include "unit/FakeUnit.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The poller opens and drops its lines itself; this one passes everything
// to the test's FakeLine, which outlives them all.
class LineOnFake final : public Line {
public:
    explicit LineOnFake(FakeLine& line) : m_line(line) {}
    bool Open(const QString& devicePath, const LineSettings& settings) override { return m_line.Open(devicePath, settings); }
    bool Configure(const LineSettings& settings) override { return m_line.Configure(settings); }
    bool Write(const ByteFrame& frame) override { return m_line.Write(frame); }
    ByteFrame Read(TimePoint deadline) override { return m_line.Read(deadline); }
    void DiscardInput() override { m_line.DiscardInput(); }
    void Close() override { m_line.Close(); }
    QString ErrorText() const override { return m_line.ErrorText(); }
    bool Broken() const override { return m_line.Broken(); }

private:
    FakeLine& m_line;
};

LineConfig OneLine(std::vector<std::uint8_t> stations)
{
    LineConfig config;
    config.name = QStringLiteral("boiler");
    config.port = QStringLiteral("/dev/null"); // a device that is there; the fake stands in for it
    config.line.baud = 10000;
    config.stations = std::move(stations);
    config.interval = 1000ms;
    config.master.timeout = 100ms;
    config.master.retries = 0;
    return config;
}

// The poller on the fake line until the clock would pass `end`; units by
// station, their answers after `turnaround` from the request's write. What
// a line owes is kept in a folder of the rig's own: nothing owed by one
// test's silent unit is carried into the next.
struct PollRig {
    PollRig() { qputenv("TK47_LINE_STATE", lineState.path().toLocal8Bit()); }

    QTemporaryDir lineState;
    FakeClock clock;
    FakeLine line {clock};
    std::map<std::uint8_t, FakeUnit> units;
    std::map<std::uint8_t, bool> spoilCrc;
    std::map<std::uint8_t, int> deafFor; // the first this many requests to it go unheard
    ServiceMetrics metrics;
    std::vector<UnitReading> readings;

    FakeUnit& Unit(std::uint8_t station, std::chrono::milliseconds turnaround)
    {
        FakeUnit& unit = units[station];
        unit.station = station;
        unit.mode = LineSettings {10000};
        unit.turnaround = turnaround;
        return unit;
    }

    void Run(const LineConfig& config, std::chrono::milliseconds until, std::chrono::milliseconds longestBackOff = 60s)
    {
        line.SetResponder([this](const ByteFrame& request, const LineSettings& mode) {
            std::vector<Arrival> all;
            for (auto& [station, unit] : units) {
                if (request[0] == station && deafFor[station] > 0) {
                    --deafFor[station];
                    continue;
                }
                for (Arrival arrival : unit.Responder()(request, mode)) {
                    if (spoilCrc[station])
                        arrival.bytes.back() ^= 0xFF;
                    all.push_back(arrival);
                }
            }
            return all;
        });
        for (const std::uint8_t station : config.stations)
            metrics.AddUnit(config.name, station);
        PollerSink sink;
        sink.reading = [this](UnitReading reading) {
            metrics.Record(reading);
            readings.push_back(std::move(reading));
        };
        sink.availability = [](const QString&, std::uint8_t, bool) {};
        sink.figures = [this](const QString& name, const LineFigures& figures) { metrics.Figures(name, figures); };
        sink.lineFailed = [this](const QString& name) { metrics.LineFailed(name); };
        sink.log = [](const QString&) {};
        const TimePoint end = clock.Start() + until;
        const PollerSeams seams {clock, [this](const QString&) { return std::make_unique<LineOnFake>(line); },
                                 [this, end](TimePoint at) {
                                     if (at >= end)
                                         return false;
                                     clock.Set(std::max(clock.Now(), at));
                                     return true;
                                 }};
        PollLine(config, 3, longestBackOff, sink, seams);
    }

    // When the station was asked, from the start.
    std::vector<std::chrono::milliseconds> Requests(std::uint8_t station) const
    {
        std::vector<std::chrono::milliseconds> at;
        for (const FakeLine::Written& written : line.Writes()) {
            if (written.frame[0] == station)
                at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(written.at - clock.Start()));
        }
        return at;
    }

    std::vector<std::chrono::milliseconds> WriteTimes() const
    {
        std::vector<std::chrono::milliseconds> at;
        for (const FakeLine::Written& written : line.Writes())
            at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(written.at - clock.Start()));
        return at;
    }
};

// The value of the sample line that starts with `series` and a space.
std::optional<double> Sample(const std::string& text, const std::string& series)
{
    const std::string head = series + ' ';
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, head.size(), head) == 0)
            return std::stod(text.substr(at + head.size(), end - at - head.size()));
        at = end + 1;
    }
    return std::nullopt;
}

std::string Unit(int station)
{
    return R"(line="boiler",station=")" + std::to_string(station) + '"';
}

// One cycle of four units. Station 1 answers 32 ms after each write: its
// temperatures 32 - 8 - 21 = 3 ms after the request's last bit, its module
// read 32 - 8 - 9 = 15 ms. Station 2 answers 40 ms after the write and has
// no module registers: temperatures in 11 ms, an exception in 40 - 8 - 5 =
// 27 ms. Station 3 is silent; station 4's answer comes with a spoilt CRC.
// With no retries: 2 requests answered at 1, 1 answered and 1 refused at
// 2, 1 unanswered at 3, 1 unanswered with a garbled frame at 4.
TEST(LinePollerMetrics, ExportTheLinesFiguresPerUnitAsWorkedOutByHand)
{
    PollRig rig;
    rig.Unit(1, 32ms);
    FakeUnit& two = rig.Unit(2, 40ms);
    two.registers.erase(0x0020);
    two.registers.erase(0x0021);
    rig.Unit(4, 20ms);
    rig.spoilCrc[4] = true;
    rig.Run(OneLine({1, 2, 3, 4}), 1000ms);
    const std::string text = rig.metrics.Render().toStdString();

    const std::string one = Unit(1), second = Unit(2), three = Unit(3), four = Unit(4);
    const std::vector<std::pair<std::string, double>> expected = {
        {"tk47m_requests_total{" + one + ",result=\"answer\"}", 2},
        {"tk47m_requests_total{" + one + ",result=\"exception\"}", 0},
        {"tk47m_requests_total{" + one + ",result=\"no_answer\"}", 0},
        {"tk47m_requests_total{" + second + ",result=\"answer\"}", 1},
        {"tk47m_requests_total{" + second + ",result=\"exception\"}", 1},
        {"tk47m_requests_total{" + three + ",result=\"no_answer\"}", 1},
        {"tk47m_requests_total{" + four + ",result=\"no_answer\"}", 1},
        {"tk47m_dropped_replies_total{" + four + ",reason=\"garbled\"}", 1},
        {"tk47m_dropped_replies_total{" + one + ",reason=\"garbled\"}", 0},
        {"tk47m_dropped_replies_total{" + three + ",reason=\"late\"}", 0},
        {"tk47m_echoes_total{" + one + "}", 0},
        {"tk47m_line_failures_total{line=\"boiler\"}", 0},
        // Station 1's 3 and 15 ms; station 2's 11 and 27 ms.
        {"tk47m_response_time_seconds_bucket{" + one + ",le=\"0.002\"}", 0},
        {"tk47m_response_time_seconds_bucket{" + one + ",le=\"0.005\"}", 1},
        {"tk47m_response_time_seconds_bucket{" + one + ",le=\"0.01\"}", 1},
        {"tk47m_response_time_seconds_bucket{" + one + ",le=\"0.02\"}", 2},
        {"tk47m_response_time_seconds_bucket{" + one + ",le=\"+Inf\"}", 2},
        {"tk47m_response_time_seconds_sum{" + one + "}", 0.018},
        {"tk47m_response_time_seconds_count{" + one + "}", 2},
        {"tk47m_response_time_seconds_bucket{" + second + ",le=\"0.01\"}", 0},
        {"tk47m_response_time_seconds_bucket{" + second + ",le=\"0.02\"}", 1},
        {"tk47m_response_time_seconds_bucket{" + second + ",le=\"0.05\"}", 2},
        {"tk47m_response_time_seconds_sum{" + second + "}", 0.038},
        {"tk47m_response_time_seconds_count{" + three + "}", 0},
        {"tk47m_response_time_seconds_bucket{" + four + ",le=\"+Inf\"}", 0},
        {"tk47m_unit_up{" + one + "}", 1},
        {"tk47m_unit_up{" + second + "}", 1},
        {"tk47m_unit_up{" + three + "}", 0},
        {"tk47m_unit_up{" + four + "}", 0},
    };
    for (const auto& [series, value] : expected)
        EXPECT_EQ(Sample(text, series), value) << series << '\n' << text;

    // promtool is the judge of the format.
    QProcess promtool;
    promtool.start(QStringLiteral(TK47_PROMTOOL_PATH), {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(promtool.waitForStarted(10000));
    promtool.write(QByteArray::fromStdString(text));
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString() << text;
}

// The gap runs from the end of one exchange (the answer complete, 32 ms
// after its write) to the next request: writes at 0, 32 + 30, twice that...
struct GapCase {
    const char* name;
    std::chrono::milliseconds gap;
    std::vector<std::chrono::milliseconds> writes;
};

void PrintTo(const GapCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinePollerGap : public testing::TestWithParam<GapCase> {};

TEST_P(LinePollerGap, KeepsTheSilenceBetweenAnExchangesEndAndTheNextRequest)
{
    PollRig rig;
    rig.Unit(1, 32ms);
    rig.Unit(2, 32ms);
    LineConfig config = OneLine({1, 2});
    config.gap = GetParam().gap;
    rig.Run(config, 1000ms);
    EXPECT_EQ(rig.WriteTimes(), GetParam().writes);
}

const GapCase kGapCases[] = {
    {"NoGap", 0ms, {0ms, 32ms, 64ms, 96ms}},
    {"Gap30ms", 30ms, {0ms, 62ms, 124ms, 186ms}},
};

INSTANTIATE_TEST_SUITE_P(LinePoller, LinePollerGap, testing::ValuesIn(kGapCases),
                         [](const testing::TestParamInfo<GapCase>& info) { return info.param.name; });

// A gateway's own delay is added to the time-out: a unit whose answer
// begins 120 ms after the request's last bit (128 + 21 = 149 ms after the
// write; its module answer at 149 - 8 - 9 = 132 ms) is missed with the
// time-out of 100 ms alone, and taken with 50 ms more.
TEST(LinePoller, TheTurnaroundLengthensTheWaitForTheAnswer)
{
    const std::pair<std::chrono::milliseconds, bool> cases[] = {{0ms, false}, {50ms, true}};
    for (const auto& [turnaround, answered] : cases) {
        PollRig rig;
        rig.Unit(1, 149ms);
        LineConfig config = OneLine({1});
        config.turnaround = turnaround;
        rig.Run(config, 1000ms);
        ASSERT_EQ(rig.readings.size(), 1U) << turnaround.count();
        EXPECT_EQ(rig.readings[0].state == UnitReading::State::Fresh, answered) << turnaround.count();
        EXPECT_EQ(rig.readings[0].moduleWord.has_value(), answered) << turnaround.count();
    }
}

// Station 2 is silent; station 1 answers in 32 ms, each of its polls
// taking 64 ms. 2 is first asked at 64 ms and settles at its deadline,
// 64 + 8 + 100 = 172 ms; then it is asked 1, 2 and 3 s after each miss,
// never more than the bound of 3 s apart: at 1172 (missed at 1280), 3280
// (3388), 6388 (6496), 9496; the next would be at 12604. (After a miss a
// poll's request goes out as a read of another length, which brings the
// line back in step; unanswered, it settles the poll.) Station 1 keeps
// its cadence throughout, a poll each second on the second.
TEST(LinePoller, ASilentUnitIsAskedLessOftenUpToTheBoundAndTheOthersKeepTheirCadence)
{
    PollRig rig;
    rig.Unit(1, 32ms);
    rig.Run(OneLine({1, 2}), 12000ms, 3000ms);
    EXPECT_EQ(rig.Requests(2), (std::vector<std::chrono::milliseconds> {64ms, 1172ms, 3280ms, 6388ms, 9496ms}));
    std::vector<std::chrono::milliseconds> everySecond; // temperatures, then module and ID
    for (int s = 0; s < 12; ++s) {
        everySecond.push_back(std::chrono::milliseconds(s * 1000));
        everySecond.push_back(std::chrono::milliseconds(s * 1000 + 32));
    }
    EXPECT_EQ(rig.Requests(1), everySecond);
}

struct PhaseCase {
    const char* what;
    std::vector<std::chrono::milliseconds> intervals;
    std::vector<std::chrono::milliseconds> phases; // worked out by hand: interval * n / N, whole ms down
};

class LinePhasesTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(LinePhasesTest, SpreadTheLinesOverTheirOwnIntervals)
{
    std::vector<LineConfig> lines;
    for (const auto interval : GetParam().intervals) {
        lines.push_back(OneLine({1}));
        lines.back().interval = interval;
    }
    EXPECT_EQ(LinePhases(lines), GetParam().phases);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinePhasesTest,
    ::testing::Values(PhaseCase {"none", {}, {}}, PhaseCase {"one", {1000ms}, {0ms}},
                      PhaseCase {"four", {1000ms, 1000ms, 1000ms, 1000ms}, {0ms, 250ms, 500ms, 750ms}},
                      PhaseCase {"thirds", {1000ms, 1000ms, 1000ms}, {0ms, 333ms, 666ms}},
                      PhaseCase {"mixed", {1000ms, 200ms, 5000ms}, {0ms, 66ms, 3333ms}}),
    [](const ::testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.what); });

// A line still waiting for its first round opens nothing, and a stop ends
// the wait at once rather than after it.
TEST(LinePollerPhase, AStopEndsTheWaitBeforeTheFirstRound)
{
    int calls = 0;
    PollerSink sink;
    sink.reading = [&](const UnitReading&) { ++calls; };
    sink.availability = [&](const QString&, std::uint8_t, bool) { ++calls; };
    sink.figures = [&](const QString&, const LineFigures&) { ++calls; };
    sink.lineFailed = [&](const QString&) { ++calls; };
    sink.log = [&](const QString&) { ++calls; };
    LinePoller poller(OneLine({1}), 3, 10s, sink, std::chrono::hours(1));
    const auto started = std::chrono::steady_clock::now();
    poller.Start();
    poller.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    EXPECT_EQ(calls, 0);
}

} // namespace

// Retries of one: stations 1 and 3 answer 32 ms after each write; station
// 2 falls silent. Its request at 64 ms (8 characters, 8 ms at 10000 bit/s)
// has its deadline at 64 + 8 + 100 = 172 ms, and is not asked again at once:
// station 3 goes at 172 and 204, one time-out after station 2's request,
// and station 2's second try follows at 236, going out as the read of
// another length that brings the line back in step.
// - Deaf to every request: unanswered at 236 + 8 + 100 = 344 ms, its turn is
//   over and missed (one reading, offline); it is asked a second later, at
//   1344, without retries.
// - Deaf to its first only: the step read is answered at 268, its request
//   goes then and is answered at 300, its module read at 300 (answered at
//   332); one fresh reading, and its cadence is kept: due again at 1000,
//   after station 1 (1000, 1032), at 1064 and 1096, then station 3.
TEST(LinePoller, AUnitFallingSilentIsAskedAgainBehindTheOthersNeverHoldingThemUpByMoreThanATimeOut)
{
    using ms = std::chrono::milliseconds;
    struct Case {
        int deafFor;
        std::vector<ms> station2;
        std::vector<ms> station3;
        UnitReading::State firstOfStation2;
    };
    const Case cases[] = {
        {1000, {64ms, 236ms, 1344ms}, {172ms, 204ms, 1064ms, 1096ms}, UnitReading::State::Offline},
        {1, {64ms, 236ms, 268ms, 300ms, 1064ms, 1096ms}, {172ms, 204ms, 1128ms, 1160ms}, UnitReading::State::Fresh},
    };
    for (const Case& c : cases) {
        PollRig rig;
        rig.Unit(1, 32ms);
        rig.Unit(2, 32ms);
        rig.Unit(3, 32ms);
        rig.deafFor[2] = c.deafFor;
        LineConfig config = OneLine({1, 2, 3});
        config.master.retries = 1;
        rig.Run(config, 1500ms);
        EXPECT_EQ(rig.Requests(1), (std::vector<ms> {0ms, 32ms, 1000ms, 1032ms})) << c.deafFor;
        EXPECT_EQ(rig.Requests(2), c.station2) << c.deafFor;
        EXPECT_EQ(rig.Requests(3), c.station3) << c.deafFor;
        // One reading a turn (ended at 344 and 1452, or at 332 and 1128):
        // none for the try that went unanswered.
        const auto of2 = std::count_if(rig.readings.begin(), rig.readings.end(), [](const UnitReading& r) { return r.station == 2; });
        EXPECT_EQ(of2, 2) << c.deafFor;
        const auto first2 = std::find_if(rig.readings.begin(), rig.readings.end(), [](const UnitReading& r) { return r.station == 2; });
        ASSERT_NE(first2, rig.readings.end());
        EXPECT_EQ(first2->state, c.firstOfStation2) << c.deafFor;
    }
}
