#pragma once

#include "cli/Failure.h"

#include <QString>

#include <cstdint>

// A gateway named by --port: "tcp://HOST[:PORT]" (Modbus TCP, port 502 when
// none is given) or "rtu+tcp://HOST:PORT" (RTU frames over TCP; a serial
// server has no usual port, so it must be given). HOST is a name, an IPv4
// address or an IPv6 address in brackets ("tcp://[::1]:1502").
struct NetAddress {
    enum class Framing : std::uint8_t { ModbusTcp, RtuOverTcp };

    Framing framing = Framing::ModbusTcp;
    QString host; // without the brackets of an IPv6 address
    std::uint16_t port = 0;

    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// Whether the text names a gateway at all (its scheme), right or wrong.
bool IsNetworkPort(const QString& text);

// The address, or a usage failure that says what is wrong with it.
Result<NetAddress> ParseNetAddress(const QString& text);
