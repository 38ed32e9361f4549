#include "console/PortDevices.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The texts' translation context.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PortDevices)
};

} // namespace

QString PortDeviceText(std::int32_t port, const PortDescription& device)
{
    QString text = QStringLiteral("COM%1 = ").arg(port);
    if (device.path.isEmpty())
        return text + Text::tr("设备未知");
    text += device.path;
    // On Windows the device is called as the port and has no file to resolve.
    if (device.Exists() && device.canonicalPath != device.path)
        text += QStringLiteral(" → ") + device.canonicalPath;

    QStringList known;
    for (const QString* part : {&device.description, &device.manufacturer})
        if (!part->isEmpty())
            known << *part;
    if (!device.serialNumber.isEmpty())
        known << Text::tr("序列号 ") + device.serialNumber;
    if (!known.isEmpty())
        text += QStringLiteral(" (") + known.join(QStringLiteral(", ")) + QStringLiteral(")");
    return text;
}
