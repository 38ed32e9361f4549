#pragma once

#include "line/Failure.h"

#include <QString>

// What --port names: "COMn" (any case) is port n as the console numbers it,
// through the port map; anything else is a device path, a relative one
// taken from the working folder when it is there. Only a COM number that no
// map entry answers makes the system list its ports. A name that leads to
// nothing fails the same way whatever its form; an empty one is a usage error.
struct PortName {
    QString given;      // as typed
    QString devicePath; // what is opened

    // "COM3 (/dev/ttyUSB0)", or the path alone when that was given.
    QString Label() const;
};

// The COM number in "COMn", nullopt for a path.
std::optional<int> ComNumber(const QString& text);

Result<PortName> ResolvePort(const QString& text);
