// The write-and-verify steps with answers given by hand: which requests go
// out, in what order, and what the report says when it ends.
#include "unit/VerifiedWrite.h"

#include "support/CrcOracle.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A read's answer from station 1 with these words, its CRC worked out by the oracle.
WriteReply Words(std::initializer_list<std::uint16_t> words)
{
    // The count byte holds bytes, not words: eight words give 16 (0x10), a single settling word
    // gives 2. The cast keeps this right up to 127 words.
    ByteFrame frame {0x01, 0x03, static_cast<std::uint8_t>(2 * words.size())};
    for (const std::uint16_t word : words) {
        frame.push_back(static_cast<std::uint8_t>(word >> 8));
        frame.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    // The CRC covers the address, function, count and data bytes, so it is taken before its own
    // two bytes are added. It goes out low byte first, the reverse of the data words above.
    const std::uint16_t crc = OracleCrc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return {WriteOutcome::Answer, frame, 0};
}

// A write's answer: the steps take it as it comes, whatever its bytes.
const WriteReply kWritten {WriteOutcome::Answer, {}, 0};
// Lost, or spoilt: nothing that answers came.
const WriteReply kLost {WriteOutcome::NoAnswer, {}, 0};
// Unlike kLost, which after a write leads to a settling read, this ends the steps at once: the
// table expects no request after it.
const WriteReply kPortGone {WriteOutcome::LineFailed, {}, 0};
WriteReply Refused(std::uint8_t code)
{
    return {WriteOutcome::Exception, {}, code};
}

// Station 1's offsets block, 0x01F4 to 0x01FB, without the CRC.
const std::string kReadBlock = "01 03 01 F4 00 08";
// A channel's register is the block's start plus its number less one, so CH1 is 0x01F4 and CH3 is
// 0x01F6. The word counts hundredths: 0.50 is 50, or 0x0032.
const std::string kWriteCh1 = "01 06 01 F4 00 32"; // CH1 0.50
const std::string kReadCh1 = "01 03 01 F4 00 01";
const std::string kWriteCh3 = "01 06 01 F6 00 07"; // CH3 0.07

// Kept above kCases because these objects are built in the order they are defined, and the table
// copies this reply and the request strings while it is being built.
const WriteReply kZeros = Words({0, 0, 0, 0, 0, 0, 0, 0});

// Rows are filled by position, so a new field placed in the middle shifts the values of every row.
// The fields with defaults stand last so that rows ending well can leave them out.
struct StepCase {
    const char* name;
    ChannelWords words;
    VerifiedWrite::Options options;
    std::optional<std::vector<std::uint16_t>> held; // the block as the caller holds it
    // One reply for each entry in requests; the test asks for a request before it hands over each
    // of these.
    std::vector<WriteReply> replies;                // to the requests, in turn
    std::vector<std::string> requests;              // what goes out
    WriteEnd end;
    WriteStep stoppedAt;
    // The block as known at the end: the words before, with each run that took laid over them. It
    // is empty when the first read failed, and a short read-back leaves it as the writes made it.
    std::vector<std::uint16_t> after;
    // Channels whose run was answered, or was found in place by a settling read. A later mismatch
    // does not take a channel out again.
    std::vector<int> written;
    // True where a lost answer was settled by finding the words already in the device; a run that
    // had to be sent again and was then answered leaves it false.
    bool readBack = false;
    // Each entry is channel, word wanted, word found: {2, 0xFFCE, 0} means CH2 should hold 0xFFCE
    // but read 0.
    std::vector<WordMismatch> mismatches = {};
    // Channels of the run being written or settled when the steps stopped; empty when they ended
    // at the read before, the read-back or Done.
    std::vector<int> run = {};
    // Compared only for rows that end in NotTaken, so the default claims nothing about the others.
    int sends = 1;
};

// GoogleTest finds this through the parameter's namespace and prints the row's name in failures
// instead of a dump of its bytes.
void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

// The three values are: read the block back at the end, write each channel by itself, and how
// often a run may be sent. The defaults join neighbouring channels and send twice.
const VerifiedWrite::Options kVerify {};
const VerifiedWrite::Options kSendOnce {true, false, 1};
const VerifiedWrite::Options kEachChannel {true, true, 2};
const VerifiedWrite::Options kNoVerify {false, false, 2};

// In the first row channels 1 and 2 are neighbours and share one 0x10 request with a byte count of
// 4, while channel 5 stands alone and goes as 0x06 to 0x01F4 + 4 = 0x01F8. After a lost answer
// only that run's registers are read, and the next run waits until this is settled.
const StepCase kCases[] = {
    {"AllAnsweredOneRequestPerRun", {{1, 50}, {2, 0xFFCE}, {5, 10}}, kVerify, std::nullopt,
     {kZeros, kWritten, kWritten, Words({50, 0xFFCE, 0, 0, 10, 0, 0, 0})},
     {kReadBlock, "01 10 01 F4 00 02 04 00 32 FF CE", "01 06 01 F8 00 0A", kReadBlock}, WriteEnd::Verified,
     WriteStep::ReadBack, {50, 0xFFCE, 0, 0, 10, 0, 0, 0}, {1, 2, 5}},
    {"LostAnswerThatTookIsReadBackBeforeTheNextRun", {{1, 50}, {3, 7}}, kVerify, std::nullopt,
     {Words({4, 0, 0, 0, 0, 0, 0, 0}), kLost, Words({50}), kWritten, Words({50, 0, 7, 0, 0, 0, 0, 0})},
     {kReadBlock, kWriteCh1, kReadCh1, kWriteCh3, kReadBlock}, WriteEnd::Verified, WriteStep::ReadBack,
     {50, 0, 7, 0, 0, 0, 0, 0}, {1, 3}, true},
    {"LostAnswerThatDidNotTakeIsSentAgain", {{1, 50}}, kVerify, std::nullopt,
     {kZeros, kLost, Words({0}), kWritten, Words({50, 0, 0, 0, 0, 0, 0, 0})},
     {kReadBlock, kWriteCh1, kReadCh1, kWriteCh1, kReadBlock}, WriteEnd::Verified, WriteStep::ReadBack,
     {50, 0, 0, 0, 0, 0, 0, 0}, {1}},
    {"NeverTakingStopsAfterItsLastSend", {{1, 50}, {3, 7}}, kVerify, std::nullopt,
     {kZeros, kLost, Words({0}), kLost, Words({0})}, {kReadBlock, kWriteCh1, kReadCh1, kWriteCh1, kReadCh1},
     WriteEnd::NotTaken, WriteStep::Settle, {0, 0, 0, 0, 0, 0, 0, 0}, {}, false, {{1, 50, 0}}, {1}, 2},
    {"SentOnceIsNotSentAgain", {{1, 50}}, kSendOnce, std::nullopt, {kZeros, kLost, Words({0})},
     {kReadBlock, kWriteCh1, kReadCh1}, WriteEnd::NotTaken, WriteStep::Settle, {0, 0, 0, 0, 0, 0, 0, 0}, {}, false,
     {{1, 50, 0}}, {1}, 1},
    // Spoilt answers reach the steps as no answer, like lost ones.
    {"RunThatHalfTookIsSentAgainWhole", {{2, 1}, {3, 2}}, kVerify, std::nullopt,
     {kZeros, kLost, Words({1, 0}), kWritten, Words({0, 1, 2, 0, 0, 0, 0, 0})},
     {kReadBlock, "01 10 01 F5 00 02 04 00 01 00 02", "01 03 01 F5 00 02", "01 10 01 F5 00 02 04 00 01 00 02",
      kReadBlock},
     WriteEnd::Verified, WriteStep::ReadBack, {0, 1, 2, 0, 0, 0, 0, 0}, {2, 3}},
    {"ExceptionToAWriteEndsIt", {{1, 50}, {3, 7}}, kVerify, std::nullopt, {kZeros, Refused(0x02)},
     {kReadBlock, kWriteCh1}, WriteEnd::Exception, WriteStep::Run, {0, 0, 0, 0, 0, 0, 0, 0}, {}, false, {}, {1}},
    {"ExceptionToTheSettlingReadEndsIt", {{1, 50}}, kVerify, std::nullopt, {kZeros, kLost, Refused(0x04)},
     {kReadBlock, kWriteCh1, kReadCh1}, WriteEnd::Exception, WriteStep::Settle, {0, 0, 0, 0, 0, 0, 0, 0}, {}, false,
     {}, {1}},
    {"UnansweredSettlingReadEndsItUnsent", {{1, 50}}, kVerify, std::nullopt, {kZeros, kLost, kLost},
     {kReadBlock, kWriteCh1, kReadCh1}, WriteEnd::NoAnswer, WriteStep::Settle, {0, 0, 0, 0, 0, 0, 0, 0}, {}, false,
     {}, {1}},
    {"MismatchOnTheReadBackNamesTheChannel", {{1, 50}, {2, 0xFFCE}}, kVerify, std::nullopt,
     {kZeros, kWritten, Words({50, 0, 0, 0, 0, 0, 0, 9})},
     {kReadBlock, "01 10 01 F4 00 02 04 00 32 FF CE", kReadBlock}, WriteEnd::Mismatch, WriteStep::ReadBack,
     {50, 0, 0, 0, 0, 0, 0, 9}, {1, 2}, false, {{2, 0xFFCE, 0}}},
    {"ReadBeforeUnansweredWritesNothing", {{1, 50}}, kVerify, std::nullopt, {kLost}, {kReadBlock}, WriteEnd::NoAnswer,
     WriteStep::Before, {}, {}},
    {"ReadBeforeRefusedWritesNothing", {{1, 50}}, kVerify, std::nullopt, {Refused(0x02)}, {kReadBlock},
     WriteEnd::Exception, WriteStep::Before, {}, {}},
    {"PortGoneWhileWritingEndsIt", {{1, 50}}, kVerify, std::nullopt, {kZeros, kPortGone}, {kReadBlock, kWriteCh1},
     WriteEnd::LineFailed, WriteStep::Run, {0, 0, 0, 0, 0, 0, 0, 0}, {}, false, {}, {1}},
    {"ReadBackWithTooFewWordsIsNoAnswer", {{1, 50}}, kVerify, std::nullopt, {kZeros, kWritten, Words({50})},
     {kReadBlock, kWriteCh1, kReadBlock}, WriteEnd::NoAnswer, WriteStep::ReadBack, {50, 0, 0, 0, 0, 0, 0, 0}, {1}},
    // The caller's words stand for the read before; each channel its own 0x06.
    {"HeldWordsEachChannelOnItsOwn", {{1, 8}, {2, 0xFFFD}}, kEachChannel, std::vector<std::uint16_t> {0, 5, 0, 0, 0, 0, 0, 0},
     {kWritten, kWritten, Words({8, 0xFFFD, 0, 0, 0, 0, 0, 0})},
     {"01 06 01 F4 00 08", "01 06 01 F5 FF FD", kReadBlock}, WriteEnd::Verified, WriteStep::ReadBack,
     {8, 0xFFFD, 0, 0, 0, 0, 0, 0}, {1, 2}},
    {"WithoutVerifyNothingIsReadBack", {{8, 1}}, kNoVerify, std::nullopt, {Words({0, 0, 0, 0, 0, 0, 0, 3}), kWritten},
     {kReadBlock, "01 06 01 FB 00 01"}, WriteEnd::Written, WriteStep::Done, {0, 0, 0, 0, 0, 0, 0, 1}, {8}},
};

class Steps : public ::testing::TestWithParam<StepCase> {};

// Plays the caller's part: ask for a request, check it, hand over the row's reply, and repeat
// until the replies run out.
TEST_P(Steps, GoOutInTurnAndEndAsTheAnswersSay)
{
    const StepCase& c = GetParam();
    VerifiedWrite write(1, Block::Offsets, c.words, c.options, c.held);
    std::vector<std::string> requests;
    for (const WriteReply& reply : c.replies) {
        // The check must be fatal, since the lines below dereference the request.
        const auto request = write.NextRequest();
        ASSERT_TRUE(request.has_value()) << "asked nothing more after " << requests.size() << " request(s)";
        // The two CRC bytes are cut off and checked on their own, which lets the table spell
        // requests without them.
        const ByteFrame body(request->begin(), request->end() - 2);
        const std::uint16_t crc = OracleCrc16(body);
        EXPECT_EQ((*request)[request->size() - 2], crc & 0xFF);
        EXPECT_EQ((*request)[request->size() - 1], crc >> 8);
        requests.push_back(BytesToHexText(body));
        write.Take(reply);
    }
    // Comparing the whole list checks order as well as content; the two checks after it make sure
    // that nothing more would go out.
    EXPECT_EQ(requests, c.requests);
    EXPECT_TRUE(write.Done());
    EXPECT_FALSE(write.NextRequest().has_value());

    const VerifiedWriteReport& report = write.Report();
    EXPECT_EQ(report.end, c.end);
    EXPECT_EQ(report.stoppedAt, c.stoppedAt);
    // Rows without held words are not compared here; BeforeIsTheBlockAsFirstRead covers a block
    // that was read.
    if (c.held) {
        EXPECT_EQ(report.before, *c.held);
    }
    EXPECT_EQ(report.after, c.after);
    EXPECT_EQ(report.written, c.written);
    EXPECT_EQ(report.readBack, c.readBack);
    EXPECT_EQ(report.mismatches, c.mismatches);
    EXPECT_EQ(report.run, c.run);
    if (c.end == WriteEnd::NotTaken) {
        EXPECT_EQ(report.sends, c.sends);
    }
    // The report names every channel asked for, in the order given, even when nothing was written.
    std::vector<int> channels;
    for (const auto& [channel, word] : c.words)
        channels.push_back(channel);
    EXPECT_EQ(report.channels, channels);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(VerifiedWrite, Steps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// CH3 is the third word, so 0xFFF0 becomes 7 there while the neighbours 4 and 2 stay. Replies are
// handed over without asking for requests, so Take alone has to move the steps on.
TEST(VerifiedWrite, BeforeIsTheBlockAsFirstRead)
{
    VerifiedWrite write(1, Block::Offsets, {{3, 7}}, {});
    write.Take(Words({4, 0, 0xFFF0, 0, 0, 0, 0, 2}));
    write.Take(kWritten);
    write.Take(Words({4, 0, 7, 0, 0, 0, 0, 2}));

    ASSERT_TRUE(write.Done());
    EXPECT_EQ(write.Report().before, (std::vector<std::uint16_t> {4, 0, 0xFFF0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(write.Report().after, (std::vector<std::uint16_t> {4, 0, 7, 0, 0, 0, 0, 2}));
}

TEST(VerifiedWrite, StepAndRunNameWhatIsOnTheLine)
{
    // B values of station 5, 0x0258 on: CH2 and CH3 as one run.
    VerifiedWrite write(5, Block::BValues, {{2, 3435}, {3, 3950}}, {});
    // Holds the write by reference so that each call shows the request for the current step. It
    // dereferences without a check, so call it only while a request is due.
    const auto hex = [&write] {
        const ByteFrame request = *write.NextRequest();
        return BytesToHexText(ByteFrame(request.begin(), request.end() - 2));
    };
    EXPECT_EQ(write.Step(), WriteStep::Before);
    EXPECT_TRUE(write.Run().empty());
    EXPECT_EQ(hex(), "05 03 02 58 00 08");
    write.Take(Words({3950, 3950, 3950, 3950, 3950, 3950, 3950, 3950}));
    EXPECT_EQ(write.Step(), WriteStep::Run);
    EXPECT_EQ(write.Run(), (std::vector<int> {2, 3}));
    // CH2 is 0x0258 + 1 = 0x0259; 3435 is 0x0D6B and 3950 is 0x0F6E, each sent high byte first.
    EXPECT_EQ(hex(), "05 10 02 59 00 02 04 0D 6B 0F 6E");
    write.Take(kLost);
    EXPECT_EQ(write.Step(), WriteStep::Settle);
    EXPECT_EQ(write.Run(), (std::vector<int> {2, 3}));
    // The settling read asks for the run's two registers, not the block's eight. The test stops
    // here, with that read still unanswered.
    EXPECT_EQ(hex(), "05 03 02 59 00 02");
}

} // namespace
