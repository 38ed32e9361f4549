#pragma once

#include <cstdint>

// Millisecond tick count, 32 bits, wrapping like the system's. The serial
// port object measures the end-of-frame silence with it; tests drive it by
// hand.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t GetTickCount() = 0;
};

// The process's monotonic clock in milliseconds, truncated to 32 bits.
TickSource& SystemTicks();

// A clock that moves only when told to.
class ManualTicks final : public TickSource {
public:
    explicit ManualTicks(std::uint32_t start = 0) : m_now(start) {}
    std::uint32_t GetTickCount() override { return m_now; }
    void Advance(std::uint32_t ms) { m_now += ms; }
    void Set(std::uint32_t ms) { m_now = ms; }

private:
    std::uint32_t m_now = 0;
};
