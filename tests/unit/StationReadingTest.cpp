// What scan and commission read into a station's reply: an answer's word, an
// exception's code, a spoilt frame as garbled, and frames that belong to
// another request (late, unrequested) as nothing.
#include "unit/StationReading.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A row pairs an exchange with the reading expected from it. The word and exceptionCode are 0
// wherever the outcome does not carry them.
struct ReadingCase {
    const char* name;
    Exchange exchange;
    ScanOutcome outcome;
    std::uint16_t word;
    std::uint8_t exceptionCode;
};

void PrintTo(const ReadingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Sets just the fields these cases vary; the others keep the defaults of Exchange. The reply is
// taken by value and moved in, so the shared constant frames can be passed again and again.
Exchange Of(ExchangeStatus status, ByteFrame reply, ReplyFault fault, std::uint8_t exceptionCode = 0)
{
    Exchange exchange;
    exchange.status = status;
    exchange.reply = std::move(reply);
    exchange.fault = fault;
    exchange.exceptionCode = exceptionCode;
    return exchange;
}

// Replies of station 1 to a one-register read, CRCs worked out by hand.
const ByteFrame kAnswer10 = {0x01, 0x03, 0x02, 0x00, 0x0A, 0x38, 0x43};
// 0x83 is function 03 with the high bit set, 0x0B the exception code, and the last two bytes are
// the CRC.
const ByteFrame kException0B = {0x01, 0x83, 0x0B, 0x00, 0xF7};

class StationReadings : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(StationReadings, SayWhatTheStationAnswered)
{
    const ReadingCase& c = GetParam();
    // All three fields are compared in every case, so a word left over from a rejected frame would
    // be noticed.
    const ScanReading reading = StationReadingOf(c.exchange);
    EXPECT_EQ(reading.outcome, c.outcome);
    EXPECT_EQ(reading.word, c.word);
    EXPECT_EQ(reading.exceptionCode, c.exceptionCode);
}

// For a BadReply the fault decides: a bad CRC or another station's frame counts as Garbled, a late
// or unrequested one as Silent. Three of these cases use the same intact frame holding 10, which
// shows that its word is not taken over when the fault rules it out. A failed line reads as Silent
// as well.
INSTANTIATE_TEST_SUITE_P(StationReading, StationReadings, ::testing::Values(
    ReadingCase {"AnAnswerAndItsWord", Of(ExchangeStatus::Answer, kAnswer10, ReplyFault::None), ScanOutcome::Answer, 10, 0},
    ReadingCase {"AnExceptionAndItsCode", Of(ExchangeStatus::Exception, kException0B, ReplyFault::None, 0x0B),
                 ScanOutcome::Exception, 0, 0x0B},
    ReadingCase {"NothingCame", Of(ExchangeStatus::NoReply, {}, ReplyFault::Empty), ScanOutcome::Silent, 0, 0},
    ReadingCase {"ASpoiltFrame", Of(ExchangeStatus::BadReply, {0x01, 0x03, 0x02, 0x00, 0x0A, 0x00, 0x00}, ReplyFault::BadCrc),
                 ScanOutcome::Garbled, 0, 0},
    ReadingCase {"AFrameOfAnotherStation", Of(ExchangeStatus::BadReply, kAnswer10, ReplyFault::OtherStation),
                 ScanOutcome::Garbled, 0, 0},
    ReadingCase {"ALateAnswerToTheReadBefore", Of(ExchangeStatus::BadReply, kAnswer10, ReplyFault::Late),
                 ScanOutcome::Silent, 0, 0},
    ReadingCase {"AFrameNobodyAskedFor", Of(ExchangeStatus::BadReply, kAnswer10, ReplyFault::Unrequested),
                 ScanOutcome::Silent, 0, 0},
    ReadingCase {"TheLineFailed", Of(ExchangeStatus::LineFailed, {}, ReplyFault::Empty), ScanOutcome::Silent, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
