/*
 * Cuts big-endian values out of a received reply, each read checking that its last byte lies in
 * front of the CRC; ReplyWords builds its list from single-word reads.
 */
#include "protocol/ReplyFields.h"

namespace {

// Bytes in front of the CRC; a frame too short to hold one has none.
std::size_t DataEnd(const ByteFrame& reply)
{
    // Sizes are unsigned: without the test a one-byte reply would wrap to a huge end and let reads
    // run past the buffer.
    return reply.size() < 2 ? 0 : reply.size() - 2;
}

} // namespace

std::optional<std::uint8_t> ReplyByte(const ByteFrame& reply, std::size_t pos)
{
    if (pos >= DataEnd(reply))
        return std::nullopt;
    return reply[pos];
}

std::optional<std::uint16_t> ReplyWord(const ByteFrame& reply, std::size_t pos)
{
    // In a five-byte exception the data ends at 3, so a word at 3, which needs byte 4, is refused.
    if (pos + 1 >= DataEnd(reply))
        return std::nullopt;
    return static_cast<std::uint16_t>(reply[pos] << 8 | reply[pos + 1]);
}

std::optional<std::uint32_t> ReplyDoubleWord(const ByteFrame& reply, std::size_t pos)
{
    if (pos + 3 >= DataEnd(reply))
        return std::nullopt;
    return static_cast<std::uint32_t>(reply[pos]) << 24 | static_cast<std::uint32_t>(reply[pos + 1]) << 16 |
           static_cast<std::uint32_t>(reply[pos + 2]) << 8 | reply[pos + 3];
}

// All or nothing; a count of 0 gives an empty list, not nullopt.
std::optional<std::vector<std::uint16_t>> ReplyWords(const ByteFrame& reply, std::size_t count)
{
    std::vector<std::uint16_t> words;
    words.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::optional<std::uint16_t> word = ReplyWord(reply, RegisterPos(k));
        if (!word)
            return std::nullopt;
        words.push_back(*word);
    }
    return words;
}
