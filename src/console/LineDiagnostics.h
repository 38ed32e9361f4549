#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"
#include "serial/SerialLibrary.h"

#include <QString>

#include <cstdint>
#include <optional>

// The monitor lines with which the advanced view says what went wrong on the
// line. Pure texts: the window decides when a line is due.

// Why a frame was dropped, in the operator's words ("CRC错误"); empty for an
// answer and for nothing received, which drop no frame.
QString FaultText(ReplyFault fault);

// The standard meaning of a Modbus exception code ("非法数据地址"); codes
// without one read "未定义的异常".
QString ExceptionText(std::uint8_t code);

// An exception code as the windows show it: two upper-case hex digits ("0B").
QString ExceptionCodeText(std::uint8_t code);

// The line for one judged frame: "丢弃(CRC错误): 01 03 ..." for a dropped
// frame, "异常应答: 02 非法数据地址" for an exception reply, nothing for a
// normal answer or an empty read. An echo alone has no bytes left once the
// echo is taken off, so `request` (what came back) is shown for it.
std::optional<QString> JudgedLine(const ReplyCheck& check, const ByteFrame& request);

// A request that had no answer within its time.
QString NoReplyLine();
// Why a read that nobody clicked goes out: the line still owes a late answer
// that the next request's could be taken for.
QString StepReadLine();
// A request that did not go out, the line being still out of step.
QString OutOfStepLine();

// A write's answer is a copy of its request: when one copy alone came back
// on a line not yet known to echo or not, it may be either.
QString CopyOnlyLine(const ByteFrame& copy);

// Why "打开" failed ("串口被占用"). The serial port object's own refusal of a
// rate it has no line code for is told apart by the caller.
QString OpenFailureText(OpenFailure cause);
QString RateNotSupportedText();

// "打开失败: COM3 (/dev/ttyUSB0), 串口被占用"; without a device name, or with
// one that is the port's own (Windows), the parentheses are left out.
QString OpenFailureLine(std::int32_t port, const QString& device, const QString& cause);
