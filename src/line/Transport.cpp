/*
 * Turns a deadline into whole milliseconds for a wait: 0.2 ms left gives 1.
 */
#include "line/Transport.h"

int MillisecondsUntil(TimePoint deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= decltype(left)::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}
