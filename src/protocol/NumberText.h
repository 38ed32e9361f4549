#pragma once

#include <string>

// General decimal text of a single-precision value: at most seven significant
// digits, never an exponent, no trailing zeros, no point for a whole number,
// "-" for negatives and "0" before the point below 1 (25.3, 25, -0.5, 0.05).
std::string NumberText(float value);
