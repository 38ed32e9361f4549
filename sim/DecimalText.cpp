/*
 * Turns text into numbers and returns one only when the conversion consumed the whole text, so
 * "12x" gives nullopt, not 12.
 */
#include "DecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

std::optional<std::int64_t> ParseWhole(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no blanks and takes no plus sign, so " 5" and "+5" end here.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> ParseDecimal(std::string_view text)
{
    // strtod would also take hex, "inf" and "nan"; only plain decimals are meant.
    if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string_view::npos)
        return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // A misplaced sign or second point stops strtod early: "1.2.3" leaves ".3" unread.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}
