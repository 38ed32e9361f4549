#pragma once

#include "cli/Failure.h"
#include "cli/RtuMaster.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// One transmitter as the commands talk to it: a station on a master's line.
// Every failure comes back as the one line that names the port, the station
// and the request.
class UnitLink {
public:
    // portLabel names the port in messages ("COM1 (/dev/ttyUSB0)").
    UnitLink(RtuMaster& master, QString portLabel, std::uint8_t station);

    std::uint8_t Station() const { return m_station; }
    void SetStation(std::uint8_t station) { m_station = station; }
    RtuMaster& Master() { return m_master; }
    const QString& PortLabel() const { return m_portLabel; }

    // what names the request for people: "read temperatures".
    Result<std::vector<std::uint16_t>> Read(std::uint16_t address, std::uint16_t count, const QString& what);
    // Function 0x06 for one value, 0x10 for several.
    std::optional<Failure> Write(std::uint16_t address, std::span<const std::uint16_t> values, const QString& what);

    // "COM1 (/dev/pts/3) station 1: " for messages of the caller's own.
    QString Where() const;

private:
    Failure FailureOf(const Exchange& exchange, const ByteFrame& request, const QString& what) const;

    RtuMaster& m_master;
    QString m_portLabel;
    std::uint8_t m_station;
};
