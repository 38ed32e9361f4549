/*
 * Reads a terminal's termios settings into a LineMode, words a mode as text, and finds the
 * transmitter's code for a rate.
 */
#include "LineMode.h"

#include <termios.h>

namespace {

struct SpeedRow {
    speed_t speed;
    std::int32_t baud;
};

// 43000 and 56000 have no termios speed, so a device set to them can never be
// reached over a pty, as a PC port could not reach one either.
constexpr SpeedRow kSpeeds[] = {
    {B300, 300}, {B600, 600}, {B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
    {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
};

} // namespace

std::string Describe(const LineMode& mode)
{
    return std::to_string(mode.baud) + ' ' + std::to_string(mode.dataBits) + mode.parity
        + std::to_string(mode.stopBits);
}

std::optional<LineMode> ReadLineMode(int fd)
{
    termios settings {};
    if (tcgetattr(fd, &settings) != 0)
        return std::nullopt;
    LineMode mode;
    // Only the output speed is read; one that kSpeeds lacks leaves baud at 0.
    const speed_t speed = cfgetospeed(&settings);
    for (const SpeedRow& row : kSpeeds) {
        if (row.speed == speed)
            mode.baud = row.baud;
    }
    switch (settings.c_cflag & CSIZE) {
    case CS5: mode.dataBits = 5; break;
    case CS6: mode.dataBits = 6; break;
    case CS7: mode.dataBits = 7; break;
    default: mode.dataBits = 8; break;
    }
    // PARODD means something only while PARENB is set, so parity stays 'N' without it.
    if (settings.c_cflag & PARENB)
        mode.parity = (settings.c_cflag & PARODD) ? 'O' : 'E';
    mode.stopBits = (settings.c_cflag & CSTOPB) ? 2 : 1;
    return mode;
}

std::optional<std::uint16_t> BaudCodeOf(std::int32_t baud)
{
    // Starting at the first real code keeps baud 0, an unknown speed, from matching the zeros at
    // codes 0 and 1. 9600 gives 5; 300 has no code and gives nullopt.
    for (std::uint16_t code = kFirstBaudCode; code <= kLastBaudCode; ++code) {
        if (kBaudOfCode[code] == baud)
            return code;
    }
    return std::nullopt;
}
