#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// What the system tells about a serial device, for lists that help the
// operator tell one adapter from another. Independent of the port numbering:
// it takes a device path, whatever number it was reached by.
struct PortDescription {
    QString path;          // as given
    QString canonicalPath; // links resolved ("/dev/ttyUSB0"); empty when the path names nothing
    QString description;   // USB product string, where known
    QString manufacturer;
    QString serialNumber;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;

    bool Exists() const { return !canonicalPath.isEmpty(); }
};

// Looks the devices up among the ports the system lists (one listing of the
// system's serial ports for all of them, milliseconds); fields it does not
// know stay empty.
std::vector<PortDescription> DescribePorts(const QStringList& paths);
PortDescription DescribePort(const QString& path);
