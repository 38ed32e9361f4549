#pragma once

#include "line/Failure.h"
#include "line/RtuMaster.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// An exception reply in the tool's words: "exception 02 (illegal data
// address)", the code alone where Modbus gives it no name.
QString ExceptionReason(std::uint8_t code);

// One transmitter as the commands talk to it: a station on a master's line.
// Every failure comes back as the one line that names the port, the station
// and the request.
class UnitLink {
public:
    // portLabel names the port in messages ("COM1 (/dev/ttyUSB0)"); the
    // line is the master's, asked what went on the wire for them.
    UnitLink(RtuMaster& master, const Line& line, QString portLabel, std::uint8_t station);

    std::uint8_t Station() const { return m_station; }
    void SetStation(std::uint8_t station) { m_station = station; }
    RtuMaster& Master() { return m_master; }
    const QString& PortLabel() const { return m_portLabel; }

    // what names the request for people: "read temperatures".
    Result<std::vector<std::uint16_t>> Read(std::uint16_t address, std::uint16_t count, const QString& what);
    // Sent once and left unsettled when the answer is lost (a NoReply failure):
    // for a setting that moves the unit, which only the new place can confirm.
    std::optional<Failure> WriteOnce(std::uint16_t address, std::span<const std::uint16_t> values, const QString& what);

    // "COM1 (/dev/pts/3) station 1: " for messages of the caller's own.
    QString Where() const;
    // The failure of an exchange that did not answer, naming the request as
    // it last went on the wire: to be had before anything else is sent.
    Failure FailureOf(const Exchange& exchange, const ByteFrame& request, const QString& what) const;

private:
    // "read station [01 03 00 01 00 01 D5 CA]: " with the request as it last
    // went on the wire (over Modbus TCP its ADU).
    QString Head(const QString& what, const ByteFrame& request) const;
    // What went wrong, without the head that names port, station and request.
    QString Reason(const Exchange& exchange) const;

    RtuMaster& m_master;
    const Line& m_line;
    QString m_portLabel;
    std::uint8_t m_station;
};
