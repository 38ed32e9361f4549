#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Turns the console's port numbers (1 is COM1) into device paths; the only
// place that knows the operating system's serial naming.
//
// Windows: port n is "COMn". Elsewhere the per-user folder
// <config>/tk47m-console/ports may hold entries "comN", each a symbolic link
// to the device or a one-line file holding its path or a gateway's address
// ("tcp://192.0.2.7:502", "rtu+tcp://gw:4001"). When it holds any entry,
// whatever that entry leads to, it alone defines the port numbers; an entry
// that leads to no device simply does not open. Otherwise the system's serial
// devices are numbered at the first lookup, in natural order of names (ttyS2
// before ttyS10), and keep their numbers for the life of this object: a
// device found later takes the next free number, and a number whose device
// went away stays its own, so a number never comes to name another device.
class PortMap {
public:
    // Device paths of the serial ports the system lists, in any order.
    using SystemPorts = std::function<QStringList()>;

    // The current user's map, over the system's own list of serial ports.
    PortMap();
    PortMap(QString folder, SystemPorts systemPorts);

    // "com7" -> 7; other names, "com0" and "com07" name no port. Map entries
    // are lower case; a name the user types may take any case ("COM7").
    static std::optional<std::int32_t> ComNumber(const QString& name, Qt::CaseSensitivity prefixCase);

    // $XDG_CONFIG_HOME (else ~/.config) + "/tk47m-console/ports".
    static QString UserFolder();

    // Device path of a port number, empty when the number names nothing.
    QString DevicePath(std::int32_t port) const;

    // Asking the system for its serial ports takes milliseconds, and a scan
    // looks up a hundred numbers in a row. Only a number past those given
    // out asks: while a hold is on, such lookups share one listing, taken at
    // the first of them; without a hold each lists anew, so a device plugged
    // in since the last scan is found. Holds nest; the last release drops the
    // listing.
    void HoldSystemList();
    void ReleaseSystemList();

    // Natural order of device names: digit runs compare as numbers.
    static bool NaturalLess(const QString& a, const QString& b);

    const QString& Folder() const { return m_folder; }

private:
    // The system's ports in natural order: the held listing, else a new one.
    QStringList OrderedSystemPorts() const;
    // Gives the devices of a listing that have no number yet the next ones.
    void NumberNewDevices(const QStringList& listed) const;

    QString m_folder;
    SystemPorts m_systemPorts;
    int m_holds = 0;
    mutable std::optional<QStringList> m_heldList;
    // Entry n - 1 is the device of port n, for good.
    mutable QStringList m_numbered;
};
