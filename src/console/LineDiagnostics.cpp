/*
 * Turns the outcomes of exchanges and of opening a port into the Chinese lines shown to the
 * operator. Fault, exception and open-failure codes each have a function that gives the bare
 * phrase, and the line functions put such phrases into a full sentence with bytes or port name.
 * Nothing here keeps state or writes anywhere; an empty string or nullopt tells the caller that
 * there is nothing to say.
 */
#include "console/LineDiagnostics.h"

#include "protocol/FrameCodec.h"

#include <QCoreApplication>

namespace {

// The texts' translation context.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(LineDiagnostics)
};

} // namespace

// None and Empty give an empty text. The switch has no default, so a compiler can warn when a new
// fault lacks a case; a value outside the enum reaches the last return.
QString FaultText(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None:
    case ReplyFault::Empty:
        return {};
    case ReplyFault::EchoOnly: return Text::tr("仅有回显");
    case ReplyFault::TooShort: return Text::tr("帧过短");
    case ReplyFault::BadCrc: return Text::tr("CRC错误");
    case ReplyFault::OtherStation: return Text::tr("站地址不符");
    case ReplyFault::OtherFunction: return Text::tr("功能码不符");
    case ReplyFault::WrongLength: return Text::tr("长度不符");
    case ReplyFault::OtherRegister: return Text::tr("寄存器不符");
    case ReplyFault::Late: return Text::tr("迟到应答");
    case ReplyFault::Unrequested: return Text::tr("无请求时收到");
    }
    return Text::tr("未知错误");
}

QString ExceptionText(std::uint8_t code)
{
    // The names of the Modbus application protocol, as Chinese tools give them.
    switch (code) {
    case 0x01: return Text::tr("非法功能");
    case 0x02: return Text::tr("非法数据地址");
    case 0x03: return Text::tr("非法数据值");
    case 0x04: return Text::tr("从站设备故障");
    case 0x05: return Text::tr("确认");
    case 0x06: return Text::tr("从站设备忙");
    case 0x08: return Text::tr("存储奇偶性差错");
    case 0x0A: return Text::tr("不可用网关路径");
    case 0x0B: return Text::tr("网关目标设备响应失败");
    default: return Text::tr("未定义的异常");
    }
}

QString ExceptionCodeText(std::uint8_t code)
{
    // Two hex digits, padded with a zero: 11 becomes "0b" and then "0B".
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

// A normal answer and an empty one yield no line. An exception counts as an answer and is reported
// by code and name, for example "异常应答: 02 非法数据地址"; whatever else was judged is shown as discarded,
// with its reason and bytes.
std::optional<QString> JudgedLine(const ReplyCheck& check, const ByteFrame& request)
{
    if (check.IsAnswer()) {
        if (!check.exception)
            return std::nullopt;
        return Text::tr("异常应答: %1 %2")
            .arg(ExceptionCodeText(check.exceptionCode), ExceptionText(check.exceptionCode));
    }
    if (check.fault == ReplyFault::Empty)
        return std::nullopt;
    // When just the echo came back, the bytes shown are those of the request.
    const ByteFrame& shown = check.fault == ReplyFault::EchoOnly ? request : check.reply;
    return Text::tr("丢弃(%1): %2").arg(FaultText(check.fault), QString::fromStdString(BytesToHexText(shown)));
}

QString NoReplyLine()
{
    return Text::tr("无应答");
}

QString StepReadLine()
{
    return Text::tr("线路同步: 前一请求的应答迟到未收, 先发一条不同长度的读取");
}

QString OutOfStepLine()
{
    return Text::tr("未发送: 线路未能同步, 应答无法与迟到的应答区分");
}

QString CopyOnlyLine(const ByteFrame& copy)
{
    return Text::tr("应答与回显无法区分: %1").arg(QString::fromStdString(BytesToHexText(copy)));
}

QString OpenFailureText(OpenFailure cause)
{
    switch (cause) {
    case OpenFailure::None: return {};
    case OpenFailure::NoSuchDevice: return Text::tr("设备不存在");
    case OpenFailure::NoPermission: return Text::tr("没有权限");
    case OpenFailure::Busy: return Text::tr("串口被占用");
    case OpenFailure::NotASerialPort: return Text::tr("不是串口设备");
    case OpenFailure::Unsupported: return Text::tr("波特率或线路设置不支持");
    case OpenFailure::BadAddress: return Text::tr("网关地址无效");
    case OpenFailure::HostNotFound: return Text::tr("找不到主机");
    case OpenFailure::ConnectionRefused: return Text::tr("连接被拒绝");
    case OpenFailure::ConnectTimeout: return Text::tr("连接超时");
    case OpenFailure::NetworkError: return Text::tr("网络错误");
    // Leaves the switch for the general text below, which also serves values outside the enum.
    case OpenFailure::Other: break;
    }
    return Text::tr("原因不明");
}

QString RateNotSupportedText()
{
    return Text::tr("波特率不支持");
}

QString OpenFailureLine(std::int32_t port, const QString& device, const QString& cause)
{
    const QString name = QStringLiteral("COM%1").arg(port);
    // On Windows the device is called as the port.
    const QString where = device.isEmpty() || device == name ? QString() : QStringLiteral(" (%1)").arg(device);
    // Port 3 on /dev/ttyUSB0 gives "打开失败: COM3 (/dev/ttyUSB0), " and the cause; with no device, or
    // one named COM3, the brackets are dropped. Passing the three texts in one arg call keeps a
    // percent sign in a device name from being taken for a placeholder.
    return Text::tr("打开失败: %1%2, %3").arg(name, where, cause);
}
