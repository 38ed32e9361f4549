#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Texts the operator types into the parameter boxes turned into register
// bytes for the line, and register values turned back into box texts. Pure
// functions: the panels only move text between their controls and these.

struct RegisterBytes {
    std::uint8_t high = 0;
    std::uint8_t low = 0;

    constexpr std::uint16_t Word() const { return static_cast<std::uint16_t>(high << 8 | low); }

    friend bool operator==(const RegisterBytes&, const RegisterBytes&) = default;
};

// Plain decimal notation only: an optional sign, digits with at most one
// point (".5" and "5." included), blanks around. Empty text, inner blanks,
// letters, exponents, hexadecimal, "NaN" and "inf" are refused, so whatever
// reaches the transmitter is what the operator can read in the box.
std::optional<double> ParseDecimal(const QString& text);

// A whole number in the same form without a point, within 32 bits.
std::optional<std::int32_t> ParseWholeNumber(const QString& text);

// Whole numbers and ranges as typed on a command line ("1-8", "1,2,5",
// "9-11,3"), each from lowest to highest, expanded in the order written with
// repeats kept; nullopt for anything else.
std::optional<std::vector<std::int32_t>> ParseNumberRanges(const QString& text, std::int32_t lowest,
                                                           std::int32_t highest);

// The decimal text times 10^decimals (0 to 6), rounded to a whole number on
// the digits as written, a half going to the even neighbour: "1.015" at 2
// decimals is 102, where the double nearest 1.015 lies below the tie and
// would give 101. The same form as ParseDecimal; nullopt past 18 digits.
std::optional<std::int64_t> ScaleDecimalHalfEven(const QString& text, int decimals);

// Nearest integer, a half going to the even neighbour (12.5 -> 12, 37.5 -> 38).
double RoundHalfEven(double value);

// Offset in °C to its register, in hundredths: 0.125 -> 00 0C, -327.68 -> 80 00.
std::optional<RegisterBytes> EncodeOffset(const QString& text);

// B value to its register: a whole number written as signed 16 bits, -1 -> FF FF.
std::optional<RegisterBytes> EncodeBValue(const QString& text);

// "HH LL" as the request texts carry a register value.
QString RegisterHexText(RegisterBytes bytes);

// Station address to write: HH = v / 256 with the fraction dropped and
// LL = the remainder, each cut to two hex digits (300 -> "01 2C").
QString StationAddressHexText(std::int32_t value);

// Raw value that a temperature register reports for a channel in error.
inline constexpr float kChannelErrorValue = -2048.0f;

// The quotient of a raw register value as general decimal number text.
QString ScaledText(float raw, float divisor);

// Like ScaledText, but "错误" for the channel error value, tested on the raw value.
QString TemperatureText(float raw, float divisor);

// Register words to readings, for tools that show values outside the
// panels. They agree with the panels' decodings above.

// A register word in 16-bit two's complement, as byte_to_Integer reads it.
std::int16_t SignedRegister(std::uint16_t word);

// A temperature register (signed, unitsPerDegree 10 or 100) in °C; nullopt
// for the channel error value, tested before scaling.
std::optional<double> DecodeTemperature(std::uint16_t word, double unitsPerDegree);

// A 32-bit resistance, whole or from its upper and lower word; nullopt from
// 2^31 on, which the console takes as not fitting and leaves unshown.
std::optional<std::uint32_t> DecodeResistance32(std::uint32_t value);
std::optional<std::uint32_t> DecodeResistance32(std::uint16_t upper, std::uint16_t lower);
