#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The bits of one character on the wire: the start bit, eight data bits,
// the parity bit when there is one, and the stop bits (1, 1.5 or 2).
inline constexpr double BitsPerCharacter(bool parity, double stopBits)
{
    return 1.0 + 8.0 + (parity ? 1.0 : 0.0) + stopBits;
}

// Time the given number of characters take on the wire at `baud` bit/s,
// each of `bitsPerCharacter` bits (start, data, parity, stop), rounded up to
// the microsecond; zero for a rate that cannot be divided by. Deadlines
// that wait for bytes on a line are built from it.
inline std::chrono::microseconds WireTime(std::size_t characters, double bitsPerCharacter, std::int32_t baud)
{
    if (baud <= 0)
        return {};
    const double seconds = static_cast<double>(characters) * bitsPerCharacter / baud;
    return std::chrono::microseconds(static_cast<std::int64_t>(std::ceil(seconds * 1e6)));
}

// Allowance for a unit to turn the line round and for the adapter to hand
// the bytes over, added to the wire time of a probe's exchange.
inline constexpr std::chrono::milliseconds kTurnaround{50};

// Deadlines for the answer to a request, counted from its send or from its
// last bit, whichever the caller's clock starts from.
struct AnswerWait {
    // By then an answer has begun, if one comes: the time on the wire of what
    // must pass by then (from the send, the request too) and of the shortest
    // answer that counts, plus the turnaround.
    std::chrono::microseconds begun;
    // By then the longest answer is complete.
    std::chrono::microseconds complete;
};
enum class WaitFrom : std::uint8_t { Send, LastBit };

// The one formula for every wait on an answer (a probe's, a scan's read):
// the exchange's time on the wire plus the turnaround.
inline AnswerWait ExchangeWait(std::size_t requestBytes, std::size_t shortestAnswer, std::size_t longestAnswer,
                               WaitFrom from, double bitsPerCharacter, std::int32_t rate,
                               std::chrono::microseconds turnaround)
{
    const std::size_t before = from == WaitFrom::Send ? requestBytes : 0;
    return {WireTime(before + shortestAnswer, bitsPerCharacter, rate) + turnaround,
            WireTime(before + longestAnswer, bitsPerCharacter, rate) + turnaround};
}

// The end-of-frame silence at `baud`: 3.5 characters, but never under what a
// USB adapter may hold bytes back between two packets (up to 16 ms at its
// default latency), so that a pause between packets never cuts a frame.
inline constexpr std::chrono::microseconds kSilenceFloor = std::chrono::milliseconds(20);

inline std::chrono::microseconds EndOfFrameSilence(double bitsPerCharacter, std::int32_t baud)
{
    constexpr double kSilenceCharacters = 3.5;
    const auto character = WireTime(1, bitsPerCharacter, baud);
    const auto silence = std::chrono::duration_cast<std::chrono::microseconds>(character * kSilenceCharacters);
    return silence > kSilenceFloor ? silence : kSilenceFloor;
}
