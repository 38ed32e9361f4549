#include "serial/PortDescription.h"

#include "net/GatewayAddress.h"

#include <QFileInfo>
#include <QList>
#include <QSerialPortInfo>

std::vector<PortDescription> DescribePorts(const QStringList& paths)
{
    std::vector<PortDescription> described;
    described.reserve(static_cast<std::size_t>(paths.size()));
    // A gateway's address is no file: it is not looked for among them.
    for (const QString& path : paths)
        described.push_back({path, IsNetworkPort(path) ? QString() : QFileInfo(path).canonicalFilePath(), {}, {}, {}, {}, {}});

    // A port map entry is a link; the system lists the device it points at.
    const QList<QSerialPortInfo> listed = QSerialPortInfo::availablePorts();
    for (PortDescription& port : described) {
        if (!port.Exists())
            continue;
        for (const QSerialPortInfo& info : listed) {
            if (QFileInfo(info.systemLocation()).canonicalFilePath() != port.canonicalPath)
                continue;
            port.description = info.description();
            port.manufacturer = info.manufacturer();
            port.serialNumber = info.serialNumber();
            if (info.hasVendorIdentifier())
                port.vendorId = info.vendorIdentifier();
            if (info.hasProductIdentifier())
                port.productId = info.productIdentifier();
            break;
        }
    }
    return described;
}

PortDescription DescribePort(const QString& path)
{
    return DescribePorts({path}).front();
}
