#include "Collision.h"

#include <algorithm>
#include <cstddef>

namespace {

// How much later each next unit starts than the one before, in bit times.
constexpr std::size_t kSkewBits = 3;

// One character as the UART sends it: start bit, data least significant
// bit first, the parity bit if any, the stop bits; 1 is the idle level.
void AppendCharacter(std::vector<bool>& bits, std::uint8_t byte, const LineMode& mode)
{
    bits.push_back(false);
    int ones = 0;
    for (int bit = 0; bit < mode.dataBits; ++bit) {
        const bool one = ((byte >> bit) & 1U) != 0;
        ones += one ? 1 : 0;
        bits.push_back(one);
    }
    if (mode.parity == 'E')
        bits.push_back(ones % 2 != 0);
    else if (mode.parity == 'O')
        bits.push_back(ones % 2 == 0);
    for (int stop = 0; stop < mode.stopBits; ++stop)
        bits.push_back(true);
}

std::vector<bool> LineBits(const std::vector<ByteFrame>& replies, const LineMode& mode)
{
    std::vector<bool> line;
    for (std::size_t unit = 0; unit < replies.size(); ++unit) {
        std::vector<bool> own(unit * kSkewBits, true);
        for (const std::uint8_t byte : replies[unit])
            AppendCharacter(own, byte, mode);
        if (own.size() > line.size())
            line.resize(own.size(), true);
        for (std::size_t at = 0; at < own.size(); ++at)
            line[at] = line[at] && own[at];
    }
    return line;
}

} // namespace

ByteFrame CollidedOnLine(const std::vector<ByteFrame>& replies, const LineMode& mode)
{
    const std::vector<bool> line = LineBits(replies, mode);
    const std::size_t frameBits = 1 + static_cast<std::size_t>(mode.dataBits) + (mode.parity == 'N' ? 0 : 1)
        + static_cast<std::size_t>(mode.stopBits);
    ByteFrame received;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at]) {
            ++at; // idle: waiting for a start bit
            continue;
        }
        std::uint8_t byte = 0;
        for (int bit = 0; bit < mode.dataBits; ++bit) {
            const std::size_t sample = at + 1 + static_cast<std::size_t>(bit);
            const bool one = sample >= line.size() || line[sample];
            byte = static_cast<std::uint8_t>(byte | (one ? 1U << bit : 0U));
        }
        received.push_back(byte);
        at += frameBits;
    }
    return received;
}
