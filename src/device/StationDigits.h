#pragma once

#include <QString>

#include <optional>

// Highest station a request may address: 0 is the broadcast that every unit
// answers, 248 and above are reserved on a Modbus line.
inline constexpr int kHighestStation = 247;

// The station typed in decimal, rounded to a whole number (a half going to
// the even neighbour). nullopt when the text is not plain decimal; a number
// too long for a double comes back infinite. Any range check is the caller's.
std::optional<double> StationNumberOf(const QString& text);

// The station digits that begin every request: the address typed in decimal,
// rounded to a whole number, as upper-case hex with "00" in front and only
// the last two characters kept (31 gives "1F", 300 gives "2C", -1 gives
// "FF"). nullopt when the text is not a number.
std::optional<QString> StationDigitsOf(const QString& text);

// Two hex digits of any integer, cut as above: the low byte of its 32-bit
// two's-complement form.
QString LastTwoHexDigits(long long value);
