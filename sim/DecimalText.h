#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Plain decimal text only, for flags and the state file: no hex, no octal,
// no exponent, no "inf", nothing but the number.

// Whole decimal number within [low, high]; nullopt for anything else.
std::optional<std::int64_t> ParseWhole(std::string_view text, std::int64_t low, std::int64_t high);

// Decimal number with optional sign and fraction; nullopt for anything else.
std::optional<double> ParseDecimal(std::string_view text);
