#include "FakeLine.h"
#include "line/ExpectedFigures.h"

#include "line/FiguresFeed.h"
#include "line/RtuMaster.h"

#include <gtest/gtest.h>

namespace {

// 9600 8N1, ten bits a character: a request of 8 bytes is 8334 us on the
// wire, an answer of one register (7 bytes) 7292 us, an exception (5) 5209 us.
// An answer that begins `r` after the request's last bit is therefore
// complete at 8334 + 7292 + r after the write.
constexpr auto kRequestWire = 8334us;
constexpr auto kAnswerWire = 7292us;
constexpr auto kExceptionWire = 5209us;

std::chrono::microseconds AnswerAt(std::chrono::microseconds response)
{
    return kRequestWire + kAnswerWire + response;
}

struct Step {
    const char* request;
    std::vector<Arrival> arrivals; // after the write
    std::chrono::microseconds pauseAfter;
};

ByteFrame Spoilt(ByteFrame frame)
{
    frame.back() ^= 0xFF;
    return frame;
}

// A scripted line, exchange by exchange, with the time-out at 100 ms and no
// retries: station 1 answers in 3 and 5 ms (a stray byte and a frame from
// station 5 between the requests), refuses in 4 ms, spoils a CRC, answers a
// read of two registers only at 150 ms, during the next request (dropped
// late), which it answers in 45 ms; station 2 answers in 20 ms after a frame
// of station 9, then not at all; station 3's adapter echoes, and it answers
// in 2 ms.
std::vector<Step> Script()
{
    return {
        {"01 03 00 28 00 01", {{AnswerAt(3ms), Frame("01 03 02 00 FD")}, {30ms, ByteFrame {0x00}}}, 50ms},
        {"01 03 00 28 00 01", {{AnswerAt(5ms), Frame("01 03 02 00 FD")}, {40ms, Frame("05 03 02 00 01")}}, 50ms},
        {"01 03 00 28 00 01", {{kRequestWire + kExceptionWire + 4ms, Frame("01 83 02")}}, 0ms},
        {"01 03 00 28 00 01", {{12ms, Spoilt(Frame("01 03 02 00 FD"))}}, 0ms},
        {"02 03 00 28 00 01", {{12ms, Frame("09 03 02 00 FD")}, {AnswerAt(20ms), Frame("02 03 02 00 FD")}}, 0ms},
        {"02 03 00 28 00 01", {}, 0ms},
        {"01 03 00 28 00 02", {{150ms, Frame("01 03 04 00 FD 00 FE")}}, 0ms},
        {"01 03 00 28 00 01", {{AnswerAt(45ms), Frame("01 03 02 00 FD")}}, 0ms},
        {"03 03 00 28 00 01", {{kRequestWire, Frame("03 03 00 28 00 01")}, {AnswerAt(2ms), Frame("03 03 02 00 FD")}}, 0ms},
    };
}

// Worked out by hand from Script(). The late answer (9 bytes, 9375 us on
// the wire) was taken 150 ms after its request was written: it began
// 150000 - 8334 - 9375 = 132291 us after the request's last bit. Station 1's
// times sorted: 3, 4, 5, 45, 132.291 ms (median the 3rd of 5 by nearest
// rank, 95th and 99th the 5th); the line's 2, 3, 4, 5, 20, 45, 132.291
// (median the 4th of 7, 95th and 99th the 7th). The stray byte and station
// 5's frame came with nothing asked: the line's alone.
constexpr auto kLate = 132291us;
const ExpectedFigures kExpected[] = {
    {"Line", std::nullopt, 9, 5, 1, 3, 1, 1, 1, 1, 1, 1, 3, 7, 5ms, kLate, kLate, kLate},
    {"Station1", 1, 6, 3, 1, 2, 1, 0, 0, 0, 1, 0, 1, 5, 5ms, kLate, kLate, kLate},
    {"Station2", 2, 2, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 20ms, 20ms, 20ms, 20ms},
    {"Station3", 3, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2ms, 2ms, 2ms, 2ms},
};

class MasterFigures : public testing::TestWithParam<ExpectedFigures> {};

TEST_P(MasterFigures, ScriptedLineGivesTheFiguresWorkedOut)
{
    FakeClock clock;
    FakeLine line(clock);
    ASSERT_TRUE(line.Open(QStringLiteral("/dev/fake"), {}));
    const std::vector<Step> script = Script();
    std::vector<std::vector<Arrival>> responses;
    responses.reserve(script.size());
    for (const Step& step : script)
        responses.push_back(step.arrivals);
    line.Script(responses);
    RtuMaster master(line, clock, {100ms, 0, EchoMode::Auto}, {});
    LineFigures figures;
    FiguresFeed feed(figures, [] { return LinePace {10.0, 9600}; });
    master.Observe(&feed);

    for (const Step& step : script) {
        master.Transact(Frame(step.request));
        clock.Advance(step.pauseAfter);
    }
    ExpectFigures(figures, GetParam());
    EXPECT_EQ(figures.Stations().size(), 3U);
}

INSTANTIATE_TEST_SUITE_P(RtuMaster, MasterFigures, testing::ValuesIn(kExpected),
                         [](const testing::TestParamInfo<ExpectedFigures>& info) { return info.param.name; });

} // namespace
