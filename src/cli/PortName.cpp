/*
 * Resolves a port given as a COM number or a device path, and labels it for messages.
 */
#include "cli/PortName.h"

#include "serial/PortMap.h"

QString PortName::Label() const
{
    // A path was given directly, so it is not printed twice.
    if (given == devicePath)
        return devicePath;
    return QStringLiteral("%1 (%2)").arg(given, devicePath);
}

std::optional<int> ComNumber(const QString& text)
{
    return PortMap::ComNumber(text, Qt::CaseInsensitive);
}

Result<PortName> ResolvePort(const QString& text)
{
    const auto number = ComNumber(text);
    // Text that is no COM number is taken as a path, without checking here that it exists.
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
