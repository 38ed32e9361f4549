/*
 * Computes in kelvin and converts to Celsius only in the result; at kR0 the logarithm is 0, giving
 * 25 °C.
 */
#include "Thermistor.h"

#include <cmath>

namespace {
constexpr double kZeroCelsius = 273.15;
constexpr double kT0 = 25.0 + kZeroCelsius;
constexpr double kR0 = 10000.0;
} // namespace

std::optional<double> CelsiusOfResistance(double ohms, double bValue)
{
    // Written negated so that NaN is refused too.
    if (bValue == 0.0 || !(ohms > 0.0))
        return std::nullopt;
    const double inverseT = 1.0 / kT0 + std::log(ohms / kR0) / bValue;
    if (!(inverseT > 0.0))
        return std::nullopt;
    return 1.0 / inverseT - kZeroCelsius;
}
