#include "console/LineDiagnostics.h"

#include "protocol/FrameCodec.h"

QString FaultText(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None:
    case ReplyFault::Empty:
        return {};
    case ReplyFault::EchoOnly: return QStringLiteral("仅有回显");
    case ReplyFault::TooShort: return QStringLiteral("帧过短");
    case ReplyFault::BadCrc: return QStringLiteral("CRC错误");
    case ReplyFault::OtherStation: return QStringLiteral("站地址不符");
    case ReplyFault::OtherFunction: return QStringLiteral("功能码不符");
    case ReplyFault::WrongLength: return QStringLiteral("长度不符");
    case ReplyFault::OtherRegister: return QStringLiteral("寄存器不符");
    case ReplyFault::Late: return QStringLiteral("迟到应答");
    case ReplyFault::Unrequested: return QStringLiteral("无请求时收到");
    }
    return QStringLiteral("未知错误");
}

QString ExceptionText(std::uint8_t code)
{
    // The names of the Modbus application protocol, as Chinese tools give them.
    switch (code) {
    case 0x01: return QStringLiteral("非法功能");
    case 0x02: return QStringLiteral("非法数据地址");
    case 0x03: return QStringLiteral("非法数据值");
    case 0x04: return QStringLiteral("从站设备故障");
    case 0x05: return QStringLiteral("确认");
    case 0x06: return QStringLiteral("从站设备忙");
    case 0x08: return QStringLiteral("存储奇偶性差错");
    case 0x0A: return QStringLiteral("不可用网关路径");
    case 0x0B: return QStringLiteral("网关目标设备响应失败");
    default: return QStringLiteral("未定义的异常");
    }
}

std::optional<QString> JudgedLine(const ReplyCheck& check, const ByteFrame& request)
{
    if (check.IsAnswer()) {
        if (!check.exception)
            return std::nullopt;
        const QString code = QStringLiteral("%1").arg(check.exceptionCode, 2, 16, QLatin1Char('0')).toUpper();
        return QStringLiteral("异常应答: %1 %2").arg(code, ExceptionText(check.exceptionCode));
    }
    if (check.fault == ReplyFault::Empty)
        return std::nullopt;
    const ByteFrame& shown = check.fault == ReplyFault::EchoOnly ? request : check.reply;
    return QStringLiteral("丢弃(%1): %2").arg(FaultText(check.fault), QString::fromStdString(BytesToHexText(shown)));
}

QString NoReplyLine()
{
    return QStringLiteral("无应答");
}

QString StepReadLine()
{
    return QStringLiteral("线路同步: 前一请求的应答迟到未收, 先发一条不同长度的读取");
}

QString OutOfStepLine()
{
    return QStringLiteral("未发送: 线路未能同步, 应答无法与迟到的应答区分");
}

QString CopyOnlyLine(const ByteFrame& copy)
{
    return QStringLiteral("应答与回显无法区分: %1").arg(QString::fromStdString(BytesToHexText(copy)));
}

QString OpenFailureText(OpenFailure cause)
{
    switch (cause) {
    case OpenFailure::None: return {};
    case OpenFailure::NoSuchDevice: return QStringLiteral("设备不存在");
    case OpenFailure::NoPermission: return QStringLiteral("没有权限");
    case OpenFailure::Busy: return QStringLiteral("串口被占用");
    case OpenFailure::NotASerialPort: return QStringLiteral("不是串口设备");
    case OpenFailure::Unsupported: return QStringLiteral("波特率或线路设置不支持");
    case OpenFailure::BadAddress: return QStringLiteral("网关地址无效");
    case OpenFailure::HostNotFound: return QStringLiteral("找不到主机");
    case OpenFailure::ConnectionRefused: return QStringLiteral("连接被拒绝");
    case OpenFailure::ConnectTimeout: return QStringLiteral("连接超时");
    case OpenFailure::NetworkError: return QStringLiteral("网络错误");
    case OpenFailure::Other: break;
    }
    return QStringLiteral("原因不明");
}

QString RateNotSupportedText()
{
    return QStringLiteral("波特率不支持");
}

QString OpenFailureLine(std::int32_t port, const QString& device, const QString& cause)
{
    const QString name = QStringLiteral("COM%1").arg(port);
    // On Windows the device is called as the port.
    const QString where = device.isEmpty() || device == name ? QString() : QStringLiteral(" (%1)").arg(device);
    return QStringLiteral("打开失败: %1%2, %3").arg(name, where, cause);
}
