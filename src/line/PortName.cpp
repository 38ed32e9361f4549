#include "line/PortName.h"

#include "line/NetAddress.h"
#include "serial/PortMap.h"

#include <QFileInfo>
#include <QRegularExpression>

QString PortName::Label() const
{
    if (given == devicePath)
        return devicePath;
    return QStringLiteral("%1 (%2)").arg(given, devicePath);
}

std::optional<int> ComNumber(const QString& text)
{
    return PortMap::ComNumber(text, Qt::CaseInsensitive);
}

namespace {

// One wording for every name that leads to no device, COM number or path.
Failure NoSuchPort(const QString& name)
{
    return {ExitCode::PortFailed,
            QStringLiteral("%1: no such port: neither the port map nor the system has a device of that name "
                           "(tk47m ports lists them)")
                .arg(name)};
}

} // namespace

Result<PortName> ResolvePort(const QString& text)
{
    if (text.isEmpty())
        return Failure {ExitCode::Usage, QStringLiteral("--port: empty port name")};
    // A gateway's address is no file: the network line takes it as it is.
    if (IsNetworkPort(text))
        return PortName {text, text};
    if (const auto number = ComNumber(text)) {
        const QString path = PortMap().DevicePath(*number);
        if (path.isEmpty())
            return NoSuchPort(text.toUpper());
        return PortName {text.toUpper(), path};
    }
    static const QRegularExpression comLike(QStringLiteral("^com[0-9]*$"), QRegularExpression::CaseInsensitiveOption);
    if (comLike.match(text).hasMatch())
        return NoSuchPort(text.toUpper()); // COM0, COM01: numbers the console never gives
    // A name that is a path here is opened as that path; only a bare name
    // that is not is a device of /dev, as the serial library takes it.
    const QFileInfo here(text);
    if (here.exists())
        return PortName {text, here.isRelative() ? here.absoluteFilePath() : text};
    if (!text.contains(QLatin1Char('/')) && QFileInfo::exists(QStringLiteral("/dev/") + text))
        return PortName {text, text};
    return NoSuchPort(text);
}
