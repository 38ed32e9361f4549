#include "console/LineDiagnostics.h"

#include "protocol/FrameCodec.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

namespace {

// Received bytes in pieces: "=" is the request itself, "!" in front sends the
// hex text as it stands, other hex text gets its CRC.
ByteFrame Received(const ByteFrame& request, std::initializer_list<const char*> pieces)
{
    ByteFrame bytes;
    for (const std::string piece : pieces) {
        const ByteFrame part = piece == "="           ? request
                               : piece.front() == '!' ? *HexTextToBytes(piece.substr(1))
                                                      : *BuildRequestFrame(piece);
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

struct JudgedCase {
    const char* name;
    const char* request;
    std::initializer_list<const char*> received;
    const char* line; // nullptr: no line
};

void PrintTo(const JudgedCase& row, std::ostream* out)
{
    *out << row.name;
}

class JudgedLines : public ::testing::TestWithParam<JudgedCase> {};

// Each line from what the reply check makes of real bytes, so a fault that
// the check names differently, or a frame shown without its bytes, fails.
TEST_P(JudgedLines, SayWhyAFrameWasDroppedAndShowItsBytes)
{
    const JudgedCase& row = GetParam();
    const ByteFrame request = *BuildRequestFrame(row.request);
    const auto line = JudgedLine(CheckReply(request, Received(request, row.received)), request);
    if (row.line == nullptr) {
        EXPECT_FALSE(line.has_value()) << line->toStdString();
    } else {
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->toStdString(), row.line);
    }
}

// A table with static storage: the byte pieces are initializer lists, whose
// arrays live only as long as the table that holds them.
const JudgedCase kJudgedCases[] = {
    {"AnswerSaysNothing", "01 03 00 50 00 01", {"01 03 02 27 10"}, nullptr},
    {"NothingReceivedDropsNoFrame", "01 03 00 50 00 01", {}, nullptr},
    {"BadCrc", "01 03 00 50 00 01", {"!01 03 02 27 10 00 00"}, "丢弃(CRC错误): 01 03 02 27 10 00 00"},
    {"OtherStation", "01 03 00 50 00 01", {"02 03 02 27 10"}, "丢弃(站地址不符): 02 03 02 27 10 E6 78"},
    {"OtherFunction", "01 03 00 50 00 01", {"01 04 02 27 10"}, "丢弃(功能码不符): 01 04 02 27 10 A3 0C"},
    {"WrongLength", "01 03 00 50 00 08", {"01 03 02 27 10"}, "丢弃(长度不符): 01 03 02 27 10 A2 78"},
    {"TooShort", "01 03 00 50 00 01", {"!01 03 02"}, "丢弃(帧过短): 01 03 02"},
    {"OtherRegister", "01 06 00 08 00 02", {"01 06 00 09 00 02"},
     "丢弃(寄存器不符): 01 06 00 09 00 02 D8 09"},
    // With the echo taken off nothing is left: what came back is the request.
    {"EchoAloneShowsTheEcho", "01 03 00 50 00 01", {"="}, "丢弃(仅有回显): 01 03 00 50 00 01 84 1B"},
    // After an echo, the frame judged is the one that followed it.
    {"EchoThenBadFrameShowsTheFrame", "01 03 00 50 00 01", {"=", "!01 03 02 27 10 00 00"},
     "丢弃(CRC错误): 01 03 02 27 10 00 00"},
    {"ExceptionIllegalFunction", "01 03 00 50 00 01", {"01 83 01"}, "异常应答: 01 非法功能"},
    {"ExceptionIllegalAddress", "01 03 00 50 00 01", {"01 83 02"}, "异常应答: 02 非法数据地址"},
    {"ExceptionIllegalValue", "01 06 00 09 00 07", {"01 86 03"}, "异常应答: 03 非法数据值"},
    {"ExceptionDeviceFailure", "01 03 00 50 00 01", {"01 83 04"}, "异常应答: 04 从站设备故障"},
    {"ExceptionBusy", "01 03 00 50 00 01", {"01 83 06"}, "异常应答: 06 从站设备忙"},
    {"ExceptionGatewayTarget", "01 03 00 50 00 01", {"01 83 0B"}, "异常应答: 0B 网关目标设备响应失败"},
    {"ExceptionWithoutStandardMeaning", "01 03 00 50 00 01", {"01 83 FF"}, "异常应答: FF 未定义的异常"},
};

INSTANTIATE_TEST_SUITE_P(LineDiagnostics, JudgedLines, ::testing::ValuesIn(kJudgedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineDiagnostics, EveryFaultThatDropsAFrameHasItsOwnWords)
{
    const ReplyFault dropping[] = {ReplyFault::EchoOnly,      ReplyFault::TooShort,    ReplyFault::BadCrc,
                                   ReplyFault::OtherStation,  ReplyFault::OtherFunction, ReplyFault::WrongLength,
                                   ReplyFault::OtherRegister};
    QStringList seen;
    for (const ReplyFault fault : dropping) {
        const QString text = FaultText(fault);
        EXPECT_FALSE(text.isEmpty()) << ReplyFaultName(fault);
        EXPECT_FALSE(seen.contains(text)) << ReplyFaultName(fault) << " shares " << text.toStdString();
        seen << text;
    }
    EXPECT_TRUE(FaultText(ReplyFault::None).isEmpty());
    EXPECT_TRUE(FaultText(ReplyFault::Empty).isEmpty());
}

struct OpenCase {
    const char* name;
    OpenFailure cause;
    const char* device;
    const char* line;
};

void PrintTo(const OpenCase& row, std::ostream* out)
{
    *out << row.name;
}

class OpenFailureLines : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFailureLines, NameThePortItsDeviceAndTheCause)
{
    const OpenCase& row = GetParam();
    EXPECT_EQ(OpenFailureLine(3, QString::fromUtf8(row.device), OpenFailureText(row.cause)).toStdString(), row.line);
}

INSTANTIATE_TEST_SUITE_P(
    LineDiagnostics, OpenFailureLines,
    ::testing::Values(OpenCase{"Busy", OpenFailure::Busy, "/dev/ttyUSB0", "打开失败: COM3 (/dev/ttyUSB0), 串口被占用"},
                      OpenCase{"NoPermission", OpenFailure::NoPermission, "/dev/ttyS0", "打开失败: COM3 (/dev/ttyS0), 没有权限"},
                      OpenCase{"NoSuchDevice", OpenFailure::NoSuchDevice, "", "打开失败: COM3, 设备不存在"},
                      OpenCase{"NotASerialPort", OpenFailure::NotASerialPort, "/tmp/x", "打开失败: COM3 (/tmp/x), 不是串口设备"},
                      OpenCase{"SettingsRefused", OpenFailure::Unsupported, "/dev/pts/4",
                               "打开失败: COM3 (/dev/pts/4), 波特率或线路设置不支持"},
                      // On Windows the device is called as the port: said once.
                      OpenCase{"CauseUnknownOnWindows", OpenFailure::Other, "COM3", "打开失败: COM3, 原因不明"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
