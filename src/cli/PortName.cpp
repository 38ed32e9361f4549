#include "cli/PortName.h"

#include "serial/PortMap.h"

QString PortName::Label() const
{
    if (given == devicePath)
        return devicePath;
    return QStringLiteral("%1 (%2)").arg(given, devicePath);
}

std::optional<int> ComNumber(const QString& text)
{
    if (!text.startsWith(QLatin1String("com"), Qt::CaseInsensitive) || text.size() < 4)
        return std::nullopt;
    const QStringView digits = QStringView(text).mid(3);
    if (digits.front() == QLatin1Char('0'))
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

Result<PortName> ResolvePort(const QString& text)
{
    const auto number = ComNumber(text);
    if (!number)
        return PortName {text, text};
    const QString path = PortMap().DevicePath(*number);
    if (path.isEmpty()) {
        return Failure {ExitCode::PortFailed,
                        QStringLiteral("%1: no such port: the port map and the system's serial ports give it no "
                                       "device (tk47m ports lists them)")
                            .arg(text.toUpper())};
    }
    return PortName {text.toUpper(), path};
}
