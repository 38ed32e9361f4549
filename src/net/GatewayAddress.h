#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A gateway's address as a port names it: "tcp://HOST[:PORT]" (Modbus TCP,
// port 502 when none is given) or "rtu+tcp://HOST:PORT" (RTU frames over
// TCP; a serial server has no usual port, so it must be given). HOST is a
// name, an IPv4 address or an IPv6 address in brackets ("tcp://[::1]:1502").
// The command-line tool's --port and the console's port map both take it.
struct NetAddress {
    enum class Framing : std::uint8_t { ModbusTcp, RtuOverTcp };

    Framing framing = Framing::ModbusTcp;
    QString host; // without the brackets of an IPv6 address
    std::uint16_t port = 0;

    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// Whether the text names a gateway at all (its scheme), right or wrong.
bool IsNetworkPort(const QString& text);

// The address, or nullopt with `why` saying what is wrong with it
// ("no port after the colon").
std::optional<NetAddress> ReadNetAddress(const QString& text, QString& why);
