/*
 * Serves one shared monotonic clock, its milliseconds cut to the low 32 bits, so 4294967296 reads
 * as 0 and intervals need unsigned subtraction.
 */
#include "serial/TickSource.h"

#include <chrono>

namespace {

class SteadyTicks final : public TickSource {
public:
    std::uint32_t GetTickCount() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
};

} // namespace

TickSource& SystemTicks()
{
    static SteadyTicks ticks;
    return ticks;
}
