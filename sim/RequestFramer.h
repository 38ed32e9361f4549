#pragma once

#include "protocol/ByteFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

// Cuts the bytes received from the line into request frames. A request is
// taken as soon as its function's layout says it is whole and its CRC holds,
// so back-to-back requests need no gap. Silence on the line settles the rest:
// a whole buffer of an unknown function with a good CRC is one request (it
// earns an exception reply), and bytes that start no request are dropped one
// at a time until a request or nothing is left.
class RequestFramer {
public:
    void Append(const std::uint8_t* data, std::size_t count);

    // The next request, or nullopt when none is whole yet. Call with
    // lineQuiet once the line has been silent for the frame gap; then the
    // framer is left empty when this returns nullopt.
    std::optional<ByteFrame> Next(bool lineQuiet);

    bool Empty() const { return m_bytes.empty(); }

    // Bytes thrown away since the last call.
    std::size_t TakeDropped() { return std::exchange(m_dropped, 0); }

    // More than any request can be: a flood of junk is cut to this.
    static constexpr std::size_t kMaxBuffered = 512;

private:
    void DropFront(std::size_t count);

    ByteFrame m_bytes;
    std::size_t m_dropped = 0;
};

// Length of the request that starts the buffer, by the request layout of its
// function code: 8 bytes for functions 0x01 to 0x06, 9 plus the byte count
// for 0x0F and 0x10. nullopt for other functions or too few bytes to tell.
std::optional<std::size_t> RequestLength(const ByteFrame& bytes);
