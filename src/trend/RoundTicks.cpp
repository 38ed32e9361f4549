#include "trend/RoundTicks.h"

#include <algorithm>
#include <cmath>

RoundTicks RoundTicksFor(double span, int most)
{
    RoundTicks ticks;
    if (!std::isfinite(span) || span <= 0 || most < 1)
        return ticks;
    // The decade at or below the least step allowed, then its round multiples.
    const double least = span / most;
    int exponent = static_cast<int>(std::floor(std::log10(least)));
    for (;; ++exponent) {
        // Powers of ten below one as divisions, so that 0.1 is 0.1 and not 0.1000...01.
        const double decade = exponent >= 0 ? std::pow(10.0, exponent) : 1.0 / std::pow(10.0, -exponent);
        for (const int mantissa : {1, 2, 5}) {
            const double step = mantissa * decade;
            // A hair of slack: 6 / 0.6 must not count as more than 10 steps.
            if (step * most >= span * (1 - 1e-9)) {
                ticks.step = step;
                ticks.decimals = std::max(0, -exponent);
                return ticks;
            }
        }
    }
}
