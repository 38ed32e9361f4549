/*
 * Writes a float as plain decimal text: special values return early, then the C library rounds to
 * scientific notation and the digits are laid out again around the point.
 */
#include "protocol/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string NumberText(float value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // Negative zero compares equal too, so its sign is never shown.
    if (value == 0.0f)
        return "0";

    // Round to seven significant digits first, then lay the digits out in
    // fixed notation so no exponent ever reaches the operator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(value));
    const bool negative = buffer[0] == '-';
    const char* p = buffer + (negative ? 1 : 0);
    std::string digits;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits.push_back(*p);
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text;
    // 25.3 arrives as digits 253 and exponent 1, so two digits precede the point; 0.05 gives 5 and
    // -2, hence one zero after it.
    if (exponent < 0) {
        text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
        text = digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        text = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
               digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return negative ? "-" + text : text;
}
