#pragma once

// One table of line behaviours that every front end's master is run against
// (the window on its fake serial backend, tk47m's RtuMaster on its scripted
// line), with the same verdict expected from each. A row is a few requests
// sent one after another, each once the one before is settled, and what the
// line brings for each; the unit's bytes are timed from the moment their
// request was handed to the line, so a front end that waits longer between
// requests still meets the same unit.
//
// Every row assumes 9600 8N1 (a character 1.04 ms, a request of 8 bytes
// 8.3 ms on the wire), an answer deadline of kDeadline after the request's
// last bit, each request sent once (no retries), and a line whose echo is
// unknown when the row begins. Frames are hex with their CRC, worked out by
// a separate CRC-16/MODBUS routine.
//
// Gaps longer than the end-of-frame silence (20 ms at 9600: 3.5 characters
// are 3.6 ms, USB adapters need the floor), rows AnswerSplitBy25ms and
// AnswerSplitBy40ms: tk47m takes the whole answer. Its first three bytes
// (station, function, byte count) fix its length, and the assembler waits
// past a pause in an answer of known length until the deadline; only bytes
// that cannot begin an answer are dropped at the silence. The window takes
// it by the same assembler and the same rule.
//
// What no scripted row can show: a late answer shaped like the current
// request's answer (a read of CH1 and one of CH2) cannot be told apart from
// it, and the master then sends a read of another shape first, which a
// script of one answer a write does not foresee. SlowUnits below are units
// that answer every request, whatever it is, at a delay of their own.

#include "protocol/FrameCodec.h"
#include "support/CrcOracle.h"
#include "protocol/ReplyCheck.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace line_behaviours {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kDeadline = 500ms;

// Bytes the line brings, this long after their request was handed to it.
struct Bytes {
    std::chrono::milliseconds after;
    std::string hex;
};

enum class Verdict : std::uint8_t {
    Value,     // answered: `answer` taken, `value` its first register's word (read) or the word written
    Exception, // answered with an exception: `answer`, `value` its code
    NoReply,   // nothing answered by the deadline; `noise` why the last frame that came was none
    CopyOnly,  // a write's lone copy, answer or echo, nobody can tell: `answer` is the copy
};

struct Step {
    std::string request;
    std::vector<Bytes> line;
    Verdict verdict = Verdict::NoReply;
    std::string answer;                       // with the echo taken off; empty for NoReply
    std::uint16_t value = 0;
    ReplyFault noise = ReplyFault::Empty;     // NoReply only: Empty when nothing but an echo came
};

struct Row {
    const char* name;
    std::vector<Step> steps;
};

// Named rows in failure messages.
inline void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// A row's hex as the bytes a front end sends or receives.
inline ByteFrame Frame(const std::string& hex)
{
    return HexTextToBytes(hex, " ").value_or(ByteFrame {});
}

namespace frames {
inline const std::string kReadStation = "01 03 00 01 00 01 D5 CA";
inline const std::string kStationIs1 = "01 03 02 00 01 79 84";
inline const std::string kReadCh1 = "01 03 00 28 00 01 04 02";
inline const std::string kCh1Is25 = "01 03 02 00 FA 38 07"; // 250: 25.0 degC
inline const std::string kReadCh2 = "01 03 00 29 00 01 55 C2";
inline const std::string kCh2Is43 = "01 03 02 01 AE 38 68"; // 430: 43.0 degC
inline const std::string kReadAll = "01 03 00 28 00 08 C4 04";
inline const std::string kAllAre25 = "01 03 10 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA BC F7";
inline const std::string kWriteOffsetCh1 = "01 06 01 F4 00 32 48 11"; // 0.5 degC; its answer is the same frame
inline const std::string kStation2Answer = "02 03 02 00 FA 7C 07";
inline const std::string kIllegalAddress = "01 83 02 C0 F1";
inline const std::string kCh1BadCrc = "01 03 02 00 FA 38 08";
} // namespace frames

inline std::string Joined(std::initializer_list<std::string> parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : " ") + part;
    return joined;
}

inline Step Read25(std::vector<Bytes> line)
{
    return {frames::kReadCh1, std::move(line), Verdict::Value, frames::kCh1Is25, 250};
}

// The answer in two parts: the first carries the byte count, so its length
// is known from there.
inline Step Read25SplitBy(std::chrono::milliseconds gap)
{
    return Read25({{10ms, "01 03 02"}, {10ms + gap, "00 FA 38 07"}});
}

inline const std::vector<Row>& Rows()
{
    using namespace frames;
    static const std::vector<Row> rows = {
        {"PlainAnswer", {Read25({{10ms, kCh1Is25}})}},
        {"OneJunkByteBefore", {Read25({{10ms, Joined({"FF", kCh1Is25})}})}},
        {"FiveJunkBytesBefore", {Read25({{10ms, Joined({"FF 00 13 37 42", kCh1Is25})}})}},
        // A transceiver turning round: one stray byte after the answer in the
        // same burst; it answers nothing, the next request least of all.
        {"OneJunkByteAfter",
         {{kReadStation, {{10ms, Joined({kStationIs1, "4D"})}}, Verdict::Value, kStationIs1, 1}, Read25({{10ms, kCh1Is25}})}},
        {"FiveJunkBytesAfter", {Read25({{10ms, Joined({kCh1Is25, "11 22 33 44 55"})}}), Read25({{10ms, kCh1Is25}})}},
        {"Echo", {Read25({{9ms, kReadCh1}, {20ms, kCh1Is25}})}},
        {"EchoWithJunk", {Read25({{9ms, kReadCh1}, {20ms, Joined({"00", kCh1Is25})}})}},
        {"AnswerSplitBy5ms", {Read25SplitBy(5ms)}},
        {"AnswerSplitBy25ms", {Read25SplitBy(25ms)}},
        {"AnswerSplitBy40ms", {Read25SplitBy(40ms)}},
        {"AnswerAfterTheTimeOut", {{kReadCh1, {{520ms, kCh1Is25}}, Verdict::NoReply, "", 0, ReplyFault::Empty}}},
        // A slow unit: the first request is settled unanswered, the second
        // goes out, the first's answer comes (during the second, or after it)
        // and is dropped; the second gets its own.
        {"SlowUnit600msWithASecondRequest",
         {{kReadAll, {{600ms, kAllAre25}}, Verdict::NoReply, "", 0, ReplyFault::Empty},
          {kReadCh2, {{150ms, kCh2Is43}}, Verdict::Value, kCh2Is43, 430}}},
        {"SlowUnit1200msWithASecondRequest",
         {{kReadAll, {{1200ms, kAllAre25}}, Verdict::NoReply, "", 0, ReplyFault::Empty},
          {kReadCh2, {{150ms, kCh2Is43}}, Verdict::Value, kCh2Is43, 430}}},
        // The adapter's echo of a write-single is its answer byte for byte.
        {"FirstWriteOnAnEchoingLineSilentUnit",
         {{kWriteOffsetCh1, {{9ms, kWriteOffsetCh1}}, Verdict::CopyOnly, kWriteOffsetCh1, 0x32}}},
        {"JunkBeforeAWritesAnswerOnAnUnknownLine",
         {{kWriteOffsetCh1, {{10ms, Joined({"FF", kWriteOffsetCh1})}}, Verdict::CopyOnly, kWriteOffsetCh1, 0x32}}},
        // A read answered exactly teaches that the line does not echo: a copy
        // is then the answer, junk or not.
        {"JunkBeforeAWritesAnswerAfterARead",
         {{kReadStation, {{10ms, kStationIs1}}, Verdict::Value, kStationIs1, 1},
          {kWriteOffsetCh1, {{10ms, Joined({"FF", kWriteOffsetCh1})}}, Verdict::Value, kWriteOffsetCh1, 0x32}}},
        {"AnotherStationsAnswer", {{kReadCh1, {{10ms, kStation2Answer}}, Verdict::NoReply, "", 0, ReplyFault::OtherStation}}},
        {"Exception", {{kReadCh1, {{10ms, kIllegalAddress}}, Verdict::Exception, kIllegalAddress, 2}}},
        {"BadCrc", {{kReadCh1, {{10ms, kCh1BadCrc}}, Verdict::NoReply, "", 0, ReplyFault::BadCrc}}},
        {"TwoAnswersJoined", {Read25({{10ms, Joined({kCh1Is25, kCh1Is25})}}), Read25({{10ms, kCh1Is25}})}},
    };
    return rows;
}

// ---- Slow units --------------------------------------------------------------
//
// A unit that answers every read it takes this long after it, in order,
// whatever the master does meanwhile. Two reads of the same shape in a row,
// CH1 then CH2, must each get their own value or none: a master whose
// deadline the delay misses shows neither, and never CH1's 25.0 in CH2.
inline const std::vector<std::chrono::milliseconds> kSlowUnitDelays = {300ms,  600ms,  900ms,  1200ms, 1550ms,
                                                                       1700ms, 2100ms, 3000ms, 5000ms};

// The unit's temperature registers: CH1 25.0 degC, CH2 43.0, CH3 on 21.7 (the
// raw words; any other register reads 0).
inline std::uint16_t SlowUnitRegister(std::uint16_t address)
{
    switch (address) {
    case 0x28: return 250;
    case 0x29: return 430;
    case 0x2A: return 217;
    default: return 0;
    }
}

inline void AppendCrc(ByteFrame& frame)
{
    const std::uint16_t crc = OracleCrc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// The unit's answer to a read of holding registers at station 1; nothing for
// any other frame.
inline ByteFrame SlowUnitAnswer(const ByteFrame& request)
{
    if (request.size() != 8 || request[0] != 1 || request[1] != 0x03)
        return {};
    const auto address = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
    const auto count = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
    ByteFrame answer = {0x01, 0x03, static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t k = 0; k < count; ++k) {
        const std::uint16_t word = SlowUnitRegister(static_cast<std::uint16_t>(address + k));
        answer.push_back(static_cast<std::uint8_t>(word >> 8));
        answer.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    AppendCrc(answer);
    return answer;
}

} // namespace line_behaviours
