/*
 * Plays bytes into a RequestFramer in the pieces a serial line might deliver, and checks which
 * requests come out and how many bytes are given up. The chunks of a table row go into one framer,
 * so what one chunk leaves unfinished carries over to the next. Next(false) is drained after each
 * chunk, Next(true) only where the row says the line then falls silent. A separate test overfills
 * the buffer.
 */
#include "RequestFramer.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kRead = "01 03 00 28 00 01 04 02";
constexpr const char* kProbe = "00 03 00 00 00 05 84 18";
constexpr const char* kWriteTwo = "01 10 01 F4 00 02 04 00 96 FF 6A D1 7B";
constexpr const char* kReportId = "01 11 C0 2C"; // a function without a fixed layout

// Bytes arriving in one read, then, if quietAfter, silence on the line.
struct Chunk {
    std::string hex;
    bool quietAfter;
    std::vector<std::string> expected; // requests the framer gives after this chunk
};

struct FramerCase {
    const char* name;
    std::vector<Chunk> chunks;
    std::size_t dropped;
};

// The instantiation below gives its rows no names, so gtest numbers them; this puts the row's name
// in the output.
void PrintTo(const FramerCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Cat(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

class Framing : public ::testing::TestWithParam<FramerCase> {};

TEST_P(Framing, CutsTheLineIntoRequests)
{
    RequestFramer framer;
    std::size_t dropped = 0;
    for (const Chunk& chunk : GetParam().chunks) {
        // An empty chunk adds no bytes, so only the silence after it acts on what the framer
        // already holds.
        const ByteFrame bytes = chunk.hex.empty() ? ByteFrame {} : HexTextToBytes(chunk.hex).value();
        framer.Append(bytes.data(), bytes.size());
        std::vector<std::string> taken;
        while (const auto request = framer.Next(false))
            taken.push_back(BytesToHexText(*request));
        if (chunk.quietAfter) {
            while (const auto request = framer.Next(true))
                taken.push_back(BytesToHexText(*request));
            EXPECT_TRUE(framer.Empty()) << "silence leaves nothing behind";
        }
        EXPECT_EQ(taken, chunk.expected) << "after " << chunk.hex;
        // Summed over the chunks because a row gives one total: the torn request loses its 5 bytes
        // at the first chunk, and the second adds none.
        dropped += framer.TakeDropped();
    }
    EXPECT_EQ(dropped, GetParam().dropped);
}

// The last number is the bytes dropped: 2 for the junk FF 01, 8 for a whole request whose CRC ends
// in 03 instead of 02.
INSTANTIATE_TEST_SUITE_P(RequestFramer, Framing, ::testing::Values(
    FramerCase {"WholeRequestNeedsNoSilence", {{kRead, false, {kRead}}}, 0},
    FramerCase {"SplitRequestWaitsForItsRest",
        {{"01 03 00", false, {}}, {"28 00 01 04 02", false, {kRead}}}, 0},
    FramerCase {"BackToBackRequests", {{Cat({kRead, kProbe, kWriteTwo}), false, {kRead, kProbe, kWriteTwo}}}, 0},
    FramerCase {"WriteMultipleLengthFromItsByteCount",
        {{"01 10 01 F4 00 02 04", false, {}}, {"00 96 FF 6A D1", false, {}}, {"7B", false, {kWriteTwo}}}, 0},
    FramerCase {"JunkBeforeARequestIsSkipped", {{Cat({"FF 01", kRead}), false, {kRead}}}, 2},
    // Once the spoilt request is given up, what follows it starts with no
    // function the framer knows, so it is sorted out when the line falls silent.
    FramerCase {"BadCrcRequestIsDroppedAndTheNextTaken",
        {{Cat({"01 03 00 28 00 01 04 03", kProbe}), true, {kProbe}}}, 8},
    FramerCase {"UnknownFunctionEndsWithSilence", {{kReportId, false, {}}, {"", true, {kReportId}}}, 0},
    FramerCase {"TornRequestIsDroppedAtSilence",
        {{"01 03 00 28 00", true, {}}, {kRead, false, {kRead}}}, 5}));

TEST(RequestFramer, FloodIsCutToTheBufferLimit)
{
    RequestFramer framer;
    const ByteFrame junk(3 * RequestFramer::kMaxBuffered, 0xFF);
    framer.Append(junk.data(), junk.size());
    // A good request behind the flood must still come out, and from the first call of Next.
    const ByteFrame read = HexTextToBytes(kRead).value();
    framer.Append(read.data(), read.size());
    EXPECT_EQ(BytesToHexText(framer.Next(true).value_or(ByteFrame {})), kRead);
}

} // namespace
