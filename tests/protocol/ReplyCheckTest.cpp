/*
 * Judges received bytes against a request through CheckReply, which returns the fault, the
 * exception code if there is one and the reply with a leading echo cut off. Rows give request and
 * reply as hex text; BuildRequestFrame turns the text into frames with a CRC, and Received joins
 * the pieces into one buffer. What is known of the line's echo goes in as an argument. Two further
 * tests cover the names of faults and exceptions and the expected reply lengths.
 */
#include "protocol/ReplyCheck.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace {

// Received bytes as pieces: "=" is the request itself (an echo), "!" before
// hex text sends it raw, plain hex text gets its CRC appended.
ByteFrame Received(const ByteFrame& request, std::initializer_list<const char*> pieces)
{
    ByteFrame bytes;
    for (std::string piece : pieces) {
        ByteFrame part;
        if (piece == "=") {
            part = request;
        } else if (piece.front() == '!') {
            // Raw bytes get no CRC, which is how wrong checksums, cut-off frames and plain garbage
            // come into the table.
            part = *HexTextToBytes(piece.substr(1));
        } else {
            part = *BuildRequestFrame(piece);
        }
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

struct CheckCase {
    const char* name;
    const char* request;
    // Copying a row copies a reference to this list's array, not the array. The arrays of the rows
    // in kCases last for the whole run because kCases is a namespace-scope array; rows built as
    // temporaries inside Values would leave the copies that GoogleTest keeps pointing at dead
    // storage.
    std::initializer_list<const char*> received;
    ReplyFault fault;
    bool echoRemoved = false;
    int exceptionCode = -1; // -1: not an exception reply
    bool lineEchoes = false;
};

void PrintTo(const CheckCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReplyChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ReplyChecks, JudgesReceivedBytesAgainstTheRequest)
{
    const CheckCase& row = GetParam();
    const ByteFrame request = *BuildRequestFrame(row.request);
    const ByteFrame received = Received(request, row.received);

    const ReplyCheck check = CheckReply(request, received, row.lineEchoes);

    EXPECT_EQ(ReplyFaultName(check.fault), ReplyFaultName(row.fault));
    EXPECT_EQ(check.echoRemoved, row.echoRemoved);
    EXPECT_EQ(check.exception, row.exceptionCode >= 0);
    if (row.exceptionCode >= 0) {
        EXPECT_EQ(check.exceptionCode, row.exceptionCode);
    }
    // With an echo removed, the reply is what follows the request's own length: an 8-byte read and
    // its 7-byte answer leave the last 7 bytes, and an echo alone leaves none. Otherwise the
    // received bytes come back whole, also when a fault was found.
    if (row.echoRemoved) {
        EXPECT_EQ(check.reply, ByteFrame(received.begin() + static_cast<std::ptrdiff_t>(request.size()), received.end()));
    } else {
        EXPECT_EQ(check.reply, received);
    }
}

// The buffer is judged as one frame, so two valid replies in a row, 14 bytes, fail as BadCrc. A
// lone copy of a single write is its answer unless the line is known to echo. Sent to station 0
// the copy is an echo, since a unit answers with its own number, and so is the copy of a multiple
// write, whose answer is a shorter frame.
const CheckCase kCases[] = {
    {"ReadOneAnswered", "01 03 00 28 00 01", {"01 03 02 00 FD"}, ReplyFault::None},
    {"ReadEightAnswered", "05 03 00 28 00 08", {"05 03 10 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08"},
     ReplyFault::None},
    {"NothingReceived", "01 03 00 28 00 01", {}, ReplyFault::Empty},
    {"OtherStation", "01 03 00 28 00 01", {"02 03 02 00 FD"}, ReplyFault::OtherStation},
    {"BroadcastTakesAnyStation", "00 03 01 F4 00 08",
     {"07 03 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}, ReplyFault::None},
    {"OtherFunction", "01 03 00 28 00 01", {"01 04 02 00 FD"}, ReplyFault::OtherFunction},
    {"ByteCountTooSmall", "01 03 00 28 00 08", {"01 03 02 00 FD"}, ReplyFault::WrongLength},
    {"ByteCountTooLarge", "01 03 00 28 00 01", {"01 03 04 00 FD 00 FE"}, ReplyFault::WrongLength},
    {"ByteCountRightFrameLonger", "01 03 00 28 00 01", {"01 03 02 00 FD 00"}, ReplyFault::WrongLength},
    {"BadCrc", "01 03 00 28 00 01", {"!01 03 02 00 FD 00 00"}, ReplyFault::BadCrc},
    {"TooShort", "01 03 00 28 00 01", {"!01 83"}, ReplyFault::TooShort},
    {"Exception", "01 03 00 28 00 01", {"01 83 02"}, ReplyFault::None, false, 2},
    {"ExceptionOfOtherStation", "01 03 00 28 00 01", {"02 83 02"}, ReplyFault::OtherStation},
    {"ExceptionOfOtherFunction", "01 03 00 28 00 01", {"01 86 02"}, ReplyFault::OtherFunction},
    {"EchoAloneOfRead", "01 03 00 28 00 01", {"="}, ReplyFault::EchoOnly, true},
    {"EchoThenReply", "01 03 00 28 00 01", {"=", "01 03 02 00 FD"}, ReplyFault::None, true},
    {"EchoThenException", "01 03 00 28 00 01", {"=", "01 83 02"}, ReplyFault::None, true, 2},
    {"EchoThenOtherStation", "01 03 00 28 00 01", {"=", "03 03 02 00 FD"}, ReplyFault::OtherStation, true},
    {"TwoRepliesJoined", "01 03 00 28 00 01", {"01 03 02 00 FD", "01 03 02 00 FE"}, ReplyFault::BadCrc},
    {"GarbageBeforeReply", "01 03 00 28 00 01", {"!55 AA 13", "01 03 02 00 FD"}, ReplyFault::BadCrc},
    {"WriteSingleAnswered", "01 06 01 F4 00 96", {"="}, ReplyFault::None},
    {"WriteSingleEchoAloneOnEchoingLine", "01 06 01 F4 00 96", {"="}, ReplyFault::EchoOnly, true, -1, true},
    {"WriteSingleEchoThenAnswer", "01 06 01 F4 00 96", {"=", "01 06 01 F4 00 96"}, ReplyFault::None, true},
    {"WriteSingleOtherValue", "01 06 01 F4 00 96", {"01 06 01 F4 00 97"}, ReplyFault::OtherRegister},
    {"WriteSingleOtherAddress", "01 06 01 F4 00 96", {"01 06 01 F5 00 96"}, ReplyFault::OtherRegister},
    {"WriteSingleShortAnswer", "01 06 01 F4 00 96", {"01 06 01 F4"}, ReplyFault::WrongLength},
    {"WriteSingleToStationZeroCopyIsEcho", "00 06 00 01 00 05", {"="}, ReplyFault::EchoOnly, true},
    {"WriteSingleToStationZeroAnswered", "00 06 00 01 00 05", {"01 06 00 01 00 05"}, ReplyFault::None},
    {"WriteMultipleAnswered", "01 10 01 F4 00 02 04 00 01 00 02", {"01 10 01 F4 00 02"}, ReplyFault::None},
    {"WriteMultipleOtherCount", "01 10 01 F4 00 02 04 00 01 00 02", {"01 10 01 F4 00 03"},
     ReplyFault::OtherRegister},
    {"WriteMultipleEchoAlone", "01 10 01 F4 00 02 04 00 01 00 02", {"="}, ReplyFault::EchoOnly, true},
};

INSTANTIATE_TEST_SUITE_P(Table, ReplyChecks, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyNames, EveryFaultAndStandardExceptionHasAName)
{
    for (ReplyFault fault : {ReplyFault::None, ReplyFault::Empty, ReplyFault::EchoOnly, ReplyFault::TooShort,
                             ReplyFault::BadCrc, ReplyFault::OtherStation, ReplyFault::OtherFunction,
                             ReplyFault::WrongLength, ReplyFault::OtherRegister})
        EXPECT_NE(ReplyFaultName(fault), "unknown");
    EXPECT_EQ(ExceptionName(2), "illegal data address");
    // An exception code without a name gives empty text, so a caller has to be ready for it.
    EXPECT_TRUE(ExceptionName(0x7F).empty());
}

// A read of 8 registers gives 3 + 16 + 2 = 21 bytes, one of 16 gives 37. An exception takes 5 and
// a confirmed write 8, whatever the data. 0 stands for a length not known: with just one byte the
// function is still missing, and for function 0x2B none is worked out.
TEST(ExpectedReplyLength, FollowsTheRequestAndTheReplysFunctionByte)
{
    const struct {
        const char* request;
        ByteFrame body;
        std::size_t length;
    } cases[] = {
        {"01 03 00 28 00 08", {0x01, 0x03}, 21},
        {"01 03 03 20 00 10", {0x01, 0x03}, 37},
        {"01 03 00 28 00 08", {0x01, 0x83}, 5},
        {"01 06 01 F4 00 32", {0x01, 0x06}, 8},
        {"01 10 01 F4 00 08 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", {0x01, 0x10}, 8},
        {"01 03 00 28 00 08", {0x01}, 0},
        {"01 2B 0E 01 00 00", {0x01, 0x2B}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpectedReplyLength(*BuildRequestFrame(c.request), c.body), c.length) << c.request;
}

} // namespace
