#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a serial line is set to: rate and character framing. A pty carries no
// real signal, so this is only what the two ends agreed on through termios.
struct LineMode {
    std::int32_t baud = 0; // bit/s; 0 when the line's speed is none we know
    int dataBits = 8;
    char parity = 'N';     // 'N', 'O' or 'E'
    int stopBits = 1;      // 1 or 2

    bool operator==(const LineMode&) const = default;
};

// "9600 8N1"
std::string Describe(const LineMode& mode);

// The mode a terminal is set to, read with tcgetattr. On a pty master this
// reads the settings the slave side was given. nullopt when tcgetattr fails.
std::optional<LineMode> ReadLineMode(int fd);

// The transmitter's baud-rate codes (register 0x0003) index the console's list
// "不支持", "不支持", "1200", ... "115200": codes 0 and 1 name no rate.
inline constexpr std::int32_t kBaudOfCode[] = {0, 0, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200};
inline constexpr std::uint16_t kFirstBaudCode = 2;
inline constexpr std::uint16_t kLastBaudCode = 11;

std::optional<std::uint16_t> BaudCodeOf(std::int32_t baud);
