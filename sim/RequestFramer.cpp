/*
 * Finds request frames in a buffer of received bytes. Append adds at the back, and Next takes
 * requests from the front, judging by length and then CRC. When the front turns out to be no
 * request, one byte is dropped and the search starts over from the next. Dropped bytes are tallied
 * in m_dropped.
 */
#include "RequestFramer.h"

#include "protocol/FrameCodec.h"

#include <utility>

std::optional<std::size_t> RequestLength(const ByteFrame& bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const std::uint8_t function = bytes[1];
    if (function >= 0x01 && function <= 0x06)
        return 8;
    if (function == 0x0F || function == 0x10) {
        if (bytes.size() < 7)
            return std::nullopt;
        // Nine is station, function, address (2), quantity (2), byte count and CRC (2). Writing
        // two registers carries 4 data bytes, so 13 in all.
        return 9 + static_cast<std::size_t>(bytes[6]);
    }
    return std::nullopt;
}

void RequestFramer::Append(const std::uint8_t* data, std::size_t count)
{
    m_bytes.insert(m_bytes.end(), data, data + count);
    if (m_bytes.size() > kMaxBuffered)
        DropFront(m_bytes.size() - kMaxBuffered);
}

std::optional<ByteFrame> RequestFramer::Next(bool lineQuiet)
{
    while (!m_bytes.empty()) {
        const auto length = RequestLength(m_bytes);
        if (length && m_bytes.size() >= *length) {
            if (CheckFrameCrc(m_bytes, static_cast<std::int16_t>(*length))) {
                ByteFrame request(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(*length));
                m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(*length));
                return request;
            }
            DropFront(1); // not a request here: look for one further on
            continue;
        }
        if (!lineQuiet)
            return std::nullopt; // the rest may still be on its way
        if (!length && m_bytes.size() >= 4
            && CheckFrameCrc(m_bytes, static_cast<std::int16_t>(m_bytes.size()))) {
            return std::exchange(m_bytes, {});
        }
        // On a quiet line a partial request is given up, but a whole one may start further on, so
        // only one byte goes at a time.
        DropFront(1);
    }
    return std::nullopt;
}

void RequestFramer::DropFront(std::size_t count)
{
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(count));
    m_dropped += count;
}
