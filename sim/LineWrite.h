#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// Writes all bytes to a non-blocking fd, waiting while the other side's
// buffer is full. Gives up when no byte could be written for `stall` (a
// console that stopped reading) or a stop was requested; false then.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t count, std::chrono::milliseconds stall);
