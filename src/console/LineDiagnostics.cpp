#include "console/LineDiagnostics.h"

#include <QCoreApplication>

#include "protocol/FrameCodec.h"

QString FaultText(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None:
    case ReplyFault::Empty:
        return {};
    case ReplyFault::EchoOnly: return QCoreApplication::translate("LineDiagnostics", "仅有回显");
    case ReplyFault::TooShort: return QCoreApplication::translate("LineDiagnostics", "帧过短");
    case ReplyFault::BadCrc: return QCoreApplication::translate("LineDiagnostics", "CRC错误");
    case ReplyFault::OtherStation: return QCoreApplication::translate("LineDiagnostics", "站地址不符");
    case ReplyFault::OtherFunction: return QCoreApplication::translate("LineDiagnostics", "功能码不符");
    case ReplyFault::WrongLength: return QCoreApplication::translate("LineDiagnostics", "长度不符");
    case ReplyFault::OtherRegister: return QCoreApplication::translate("LineDiagnostics", "寄存器不符");
    case ReplyFault::Late: return QCoreApplication::translate("LineDiagnostics", "迟到应答");
    case ReplyFault::Unrequested: return QCoreApplication::translate("LineDiagnostics", "无请求时收到");
    }
    return QCoreApplication::translate("LineDiagnostics", "未知错误");
}

QString ExceptionText(std::uint8_t code)
{
    // The names of the Modbus application protocol, as Chinese tools give them.
    switch (code) {
    case 0x01: return QCoreApplication::translate("LineDiagnostics", "非法功能");
    case 0x02: return QCoreApplication::translate("LineDiagnostics", "非法数据地址");
    case 0x03: return QCoreApplication::translate("LineDiagnostics", "非法数据值");
    case 0x04: return QCoreApplication::translate("LineDiagnostics", "从站设备故障");
    case 0x05: return QCoreApplication::translate("LineDiagnostics", "确认");
    case 0x06: return QCoreApplication::translate("LineDiagnostics", "从站设备忙");
    case 0x08: return QCoreApplication::translate("LineDiagnostics", "存储奇偶性差错");
    case 0x0A: return QCoreApplication::translate("LineDiagnostics", "不可用网关路径");
    case 0x0B: return QCoreApplication::translate("LineDiagnostics", "网关目标设备响应失败");
    default: return QCoreApplication::translate("LineDiagnostics", "未定义的异常");
    }
}

QString ExceptionCodeText(std::uint8_t code)
{
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

std::optional<QString> JudgedLine(const ReplyCheck& check, const ByteFrame& request)
{
    if (check.IsAnswer()) {
        if (!check.exception)
            return std::nullopt;
        return QCoreApplication::translate("LineDiagnostics", "异常应答: %1 %2")
            .arg(ExceptionCodeText(check.exceptionCode), ExceptionText(check.exceptionCode));
    }
    if (check.fault == ReplyFault::Empty)
        return std::nullopt;
    const ByteFrame& shown = check.fault == ReplyFault::EchoOnly ? request : check.reply;
    return QCoreApplication::translate("LineDiagnostics", "丢弃(%1): %2").arg(FaultText(check.fault), QString::fromStdString(BytesToHexText(shown)));
}

QString NoReplyLine()
{
    return QCoreApplication::translate("LineDiagnostics", "无应答");
}

QString CopyOnlyLine(const ByteFrame& copy)
{
    return QCoreApplication::translate("LineDiagnostics", "应答与回显无法区分: %1").arg(QString::fromStdString(BytesToHexText(copy)));
}

QString OpenFailureText(OpenFailure cause)
{
    switch (cause) {
    case OpenFailure::None: return {};
    case OpenFailure::NoSuchDevice: return QCoreApplication::translate("LineDiagnostics", "设备不存在");
    case OpenFailure::NoPermission: return QCoreApplication::translate("LineDiagnostics", "没有权限");
    case OpenFailure::Busy: return QCoreApplication::translate("LineDiagnostics", "串口被占用");
    case OpenFailure::NotASerialPort: return QCoreApplication::translate("LineDiagnostics", "不是串口设备");
    case OpenFailure::Unsupported: return QCoreApplication::translate("LineDiagnostics", "波特率或线路设置不支持");
    case OpenFailure::BadAddress: return QCoreApplication::translate("LineDiagnostics", "网关地址无效");
    case OpenFailure::HostNotFound: return QCoreApplication::translate("LineDiagnostics", "找不到主机");
    case OpenFailure::ConnectionRefused: return QCoreApplication::translate("LineDiagnostics", "连接被拒绝");
    case OpenFailure::ConnectTimeout: return QCoreApplication::translate("LineDiagnostics", "连接超时");
    case OpenFailure::NetworkError: return QCoreApplication::translate("LineDiagnostics", "网络错误");
    case OpenFailure::Other: break;
    }
    return QCoreApplication::translate("LineDiagnostics", "原因不明");
}

QString RateNotSupportedText()
{
    return QCoreApplication::translate("LineDiagnostics", "波特率不支持");
}

QString OpenFailureLine(std::int32_t port, const QString& device, const QString& cause)
{
    const QString name = QStringLiteral("COM%1").arg(port);
    // On Windows the device is called as the port.
    const QString where = device.isEmpty() || device == name ? QString() : QStringLiteral(" (%1)").arg(device);
    return QCoreApplication::translate("LineDiagnostics", "打开失败: %1%2, %3").arg(name, where, cause);
}
