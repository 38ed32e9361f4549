/*
 * Lists the COM numbers that lead to a device, as one JSON object or as a text table. Numbers are
 * first resolved through the port map, then all paths are described in one call, and the two lists
 * are joined again by index. Finding no port is still a success.
 */
#include "cli/PortsCommand.h"

#include "serial/PortDescription.h"
#include "serial/PortMap.h"

#include <QJsonArray>

namespace {

// The numbers the console offers.
constexpr int kHighestPort = 100;

// Four hex digits with leading zeros, so 0x403 becomes "0403"; empty when there is no id.
QString Hex(const std::optional<std::uint16_t>& id)
{
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
}

} // namespace

ExitCode RunPorts(Output& output)
{
    const PortMap map;
    // Both lists grow together, so an index means the same port in each.
    QStringList names;
    QStringList paths;
    for (int number = 1; number <= kHighestPort; ++number) {
        const QString path = map.DevicePath(number);
        if (path.isEmpty())
            continue;
        names << QStringLiteral("COM%1").arg(number);
        paths << path;
    }
    // The loops below rely on one description for each path, in the same order.
    const std::vector<PortDescription> described = DescribePorts(paths);

    if (output.Json()) {
        QJsonArray list;
        for (std::size_t i = 0; i < described.size(); ++i) {
            const PortDescription& port = described[i];
            QJsonObject entry {
                {QStringLiteral("port"), names[static_cast<qsizetype>(i)]},
                {QStringLiteral("path"), port.path},
                {QStringLiteral("device"), port.canonicalPath.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(port.canonicalPath)},
                {QStringLiteral("description"), port.description},
                {QStringLiteral("manufacturer"), port.manufacturer},
                {QStringLiteral("serial_number"), port.serialNumber},
                {QStringLiteral("vendor_id"), port.vendorId ? QJsonValue(Hex(port.vendorId)) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("product_id"), port.productId ? QJsonValue(Hex(port.productId)) : QJsonValue(QJsonValue::Null)},
            };
            list.append(entry);
        }
        output.Object({{QStringLiteral("ports"), list}});
        return ExitCode::Done;
    }

    // Tested after the JSON branch, so scripts get an empty "ports" list instead of this sentence.
    if (described.empty()) {
        output.Line(QStringLiteral("no ports: no port map entries in %1 and no serial devices").arg(PortMap::UserFolder()));
        return ExitCode::Done;
    }
    Table table(Table::Columns::Text);
    table.Add({QStringLiteral("port"), QStringLiteral("path"), QStringLiteral("device"), QStringLiteral("description"),
               QStringLiteral("manufacturer"), QStringLiteral("serial"), QStringLiteral("usb id")});
    for (std::size_t i = 0; i < described.size(); ++i) {
        const PortDescription& port = described[i];
        // The device cell stays empty when the path is itself the device, and is filled when the
        // path leads to another one.
        const QString device = !port.Exists() ? QStringLiteral("(missing)")
                               : port.canonicalPath == port.path ? QString()
                                                                 : port.canonicalPath;
        // Shown only when both ids are known, since half a pair would mislead.
        const QString usb = port.vendorId && port.productId ? Hex(port.vendorId) + QLatin1Char(':') + Hex(port.productId) : QString();
        table.Add({names[static_cast<qsizetype>(i)], port.path, device, port.description, port.manufacturer,
                   port.serialNumber, usb});
    }
    for (const QString& line : table.Lines())
        output.Line(line);
    return ExitCode::Done;
}
