/*
 * Checks the step between RTU frames and Modbus TCP ADUs in both directions. Going out, AduFromRtu
 * verifies and removes the CRC and puts a header with the transaction in front. Coming in, ScanAdu
 * looks at the start of a byte stream and says what is there, how many bytes that uses up, and,
 * for the awaited transaction, the reply as an RTU frame with a new CRC. The last test joins the
 * two and expects the frame it began with.
 */
#include "protocol/FrameCodec.h"
#include "protocol/MbapFrame.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// RTU CRCs worked out by a separate CRC-16/MODBUS routine; the headers by
// hand: transaction, 00 00, length of unit + PDU, unit.
ByteFrame Hex(const std::string& text)
{
    // HexTextToBytes refuses empty text, so an empty stream is made here directly. A mistyped row
    // makes value() throw, which fails the test instead of feeding it wrong bytes.
    return text.empty() ? ByteFrame {} : HexTextToBytes(text, " ").value();
}

struct OutCase {
    const char* name;
    const char* rtu;
    std::uint16_t transaction;
    const char* adu; // "" when the frame is refused
};

void PrintTo(const OutCase& row, std::ostream* out)
{
    *out << row.name;
}

class RequestToAdu : public ::testing::TestWithParam<OutCase> {};

TEST_P(RequestToAdu, CrcOffHeaderOn)
{
    const auto adu = mbap::AduFromRtu(Hex(GetParam().rtu), GetParam().transaction);
    // An empty expectation stands for a refusal, and there is then no ADU to compare.
    if (std::string(GetParam().adu).empty()) {
        EXPECT_FALSE(adu.has_value());
        return;
    }
    ASSERT_TRUE(adu.has_value());
    EXPECT_EQ(BytesToHexText(*adu), GetParam().adu);
}

// An eight-byte request loses two CRC bytes and gains six of header, giving twelve; the length
// field says 6 for the unit and five PDU bytes. 0x1234 would show swapped transaction bytes, which
// a value such as 0xFFFF cannot.
INSTANTIATE_TEST_SUITE_P(Mbap, RequestToAdu,
    ::testing::Values(
        OutCase {"ReadOneRegister", "01 03 00 28 00 01 04 02", 1, "00 01 00 00 00 06 01 03 00 28 00 01"},
        OutCase {"TransactionHighByteFirst", "01 03 00 28 00 08 C4 04", 0x1234, "12 34 00 00 00 06 01 03 00 28 00 08"},
        OutCase {"ProbeOfStationZero", "00 03 00 00 00 05 84 18", 0xFFFF, "FF FF 00 00 00 06 00 03 00 00 00 05"},
        OutCase {"WriteSingle", "01 06 01 F4 00 32 48 11", 7, "00 07 00 00 00 06 01 06 01 F4 00 32"},
        OutCase {"BadCrcRefused", "01 03 00 28 00 01 04 03", 1, ""},
        OutCase {"TooShortRefused", "01 03 40", 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestToAdu, LengthCountsUnitAndWholePdu)
{
    // A write of 123 registers: unit, function, address, count, byte count
    // and 246 data bytes make 253 after the header's length field.
    ByteFrame request {0x01, 0x10, 0x01, 0xF4, 0x00, 0x7B, 0xF6};
    request.resize(request.size() + 246, 0x55);
    const auto adu = mbap::AduFromRtu(WithCrc16(request), 9);
    ASSERT_TRUE(adu.has_value());
    // The six bytes up to and including the length field are not counted by it: 7 + 246 = 253, or
    // 0xFD. The final 0x55 is request data, showing that the CRC did not travel along.
    ASSERT_EQ(adu->size(), 6U + 253U);
    EXPECT_EQ((*adu)[4], 0x00);
    EXPECT_EQ((*adu)[5], 0xFD);
    EXPECT_EQ((*adu)[6], 0x01);
    EXPECT_EQ(adu->back(), 0x55);
}

// The used count is what the caller may drop from the front of its stream. It is 0 while more
// bytes are needed, and rtu stays empty for anything but an answer.
struct InCase {
    const char* name;
    const char* stream;
    std::uint16_t expected;
    mbap::AduKind kind;
    std::size_t used;
    const char* rtu; // the reply with its CRC, for Answer
};

void PrintTo(const InCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReplyFromStream : public ::testing::TestWithParam<InCase> {};

TEST_P(ReplyFromStream, AssembledByLengthAndMatchedByTransaction)
{
    const ByteFrame stream = Hex(GetParam().stream);
    const mbap::AduStep step = mbap::ScanAdu(stream, GetParam().expected);
    EXPECT_EQ(step.kind, GetParam().kind);
    EXPECT_EQ(step.used, GetParam().used);
    EXPECT_EQ(BytesToHexText(step.rtu), GetParam().rtu);
}

using mbap::AduKind;

// A whole ADU uses six bytes plus its length field, so length 5 gives 11 and bytes after it stay
// for the next scan. A late ADU is also used up only once complete; otherwise its remaining bytes
// would be read as a header. Noise uses up the whole stream, since a bad header gives no reliable
// place to resume. Length 1 leaves no room for a function code, and 255 is above the 254 that a
// unit and the largest PDU take.
INSTANTIATE_TEST_SUITE_P(Mbap, ReplyFromStream,
    ::testing::Values(
        InCase {"ReadReply", "00 01 00 00 00 05 01 03 02 00 FA", 1, AduKind::Answer, 11, "01 03 02 00 FA 38 07"},
        InCase {"ExceptionReply", "00 07 00 00 00 03 01 83 02", 7, AduKind::Answer, 9, "01 83 02 C0 F1"},
        InCase {"GatewayTargetFailed", "00 02 00 00 00 03 01 83 0B", 2, AduKind::Answer, 9, "01 83 0B 00 F7"},
        InCase {"GatewayPathUnavailable", "00 02 00 00 00 03 01 83 0A", 2, AduKind::Answer, 9, "01 83 0A C1 37"},
        // The unit identifier becomes the station, for the reply check to judge.
        InCase {"OtherUnitKeptForTheCheck", "00 01 00 00 00 05 02 03 02 00 FA", 1, AduKind::Answer, 11, "02 03 02 00 FA 7C 07"},
        InCase {"BytesAfterLeftForNext", "00 01 00 00 00 05 01 03 02 00 FA 00 02", 1, AduKind::Answer, 11, "01 03 02 00 FA 38 07"},
        InCase {"HeaderNotComplete", "00 01 00 00 00", 1, AduKind::NeedMore, 0, ""},
        InCase {"PduNotComplete", "00 01 00 00 00 05 01 03 02 00", 1, AduKind::NeedMore, 0, ""},
        InCase {"Empty", "", 1, AduKind::NeedMore, 0, ""},
        InCase {"OtherTransactionIsLate", "00 01 00 00 00 05 01 03 02 00 FA", 2, AduKind::Late, 11, ""},
        InCase {"LateNeedsItsWholeLength", "00 01 00 00 00 05 01 03", 2, AduKind::NeedMore, 0, ""},
        InCase {"ProtocolNotModbus", "00 01 00 01 00 05 01 03 02 00 FA", 1, AduKind::Noise, 11, ""},
        InCase {"LengthTooShort", "00 01 00 00 00 01 01 03", 1, AduKind::Noise, 8, ""},
        InCase {"LengthAboveAnyPdu", "00 01 00 00 00 FF 01", 1, AduKind::Noise, 7, ""},
        // Junk is judged as soon as its length field is in, before a unit comes.
        InCase {"JunkJudgedEarly", "41 54 0D 0A 4F 4B", 1, AduKind::Noise, 6, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyFromStream, OutAndBackGivesTheSameFrame)
{
    // A read reply, an exception and a write echo cover three frame lengths. The scan has to
    // rebuild the CRC that the first step removed, and the unequal bytes of 0x0102 reveal the two
    // directions disagreeing on byte order.
    for (const char* text : {"01 03 02 00 FA 38 07", "01 83 02 C0 F1", "01 06 01 F4 00 32 48 11"}) {
        const auto adu = mbap::AduFromRtu(Hex(text), 0x0102);
        ASSERT_TRUE(adu.has_value()) << text;
        const mbap::AduStep step = mbap::ScanAdu(*adu, 0x0102);
        EXPECT_EQ(step.kind, mbap::AduKind::Answer) << text;
        EXPECT_EQ(BytesToHexText(step.rtu), text);
    }
}

} // namespace
