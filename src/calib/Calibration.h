#pragma once

#include "device/Registers.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

// Trimming each channel's offset against a known temperature, as arithmetic
// alone: the readings go in as the fine block's register words, the offsets
// come out as register words. The unit adds its offset register to what it
// measures before it reports a temperature, so a reading already holds the
// offset in force and the new offset is old + (reference - mean reading).

namespace calib {

// Degrees in ten-thousandths: references and limits are typed as decimal
// text, and are taken exactly to four places (a reference thermometer shows
// three at most).
using TenThousandths = std::int64_t;
inline constexpr int kReferenceDecimals = 4;
inline constexpr TenThousandths kPerHundredth = 100;

// °C as decimal text, to four places, a further digit rounded half to even
// as offsets are; nullopt for anything else (ParseDecimal's form).
std::optional<TenThousandths> ParseCelsius(const QString& text);

// One read of the fine temperature block: a word a channel, 0.01 °C,
// -2048 in error.
using Sample = std::array<std::uint16_t, kChannelCount>;

// What the channels are trimmed to: their references (channel 1 to 8) and
// the widest spread of readings still taken as settled.
struct Settings {
    std::map<int, TenThousandths> references;
    TenThousandths maxSpread = 5 * kPerHundredth;
};

// What the readings of one channel were: their mean and their spread,
// the highest reading less the lowest. Empty when any was in error.
struct ChannelReadings {
    bool inError = false;
    std::int64_t sum = 0; // hundredths
    std::int64_t count = 0;
    std::int16_t lowest = 0;
    std::int16_t highest = 0;

    double Mean() const; // °C
    double Spread() const; // °C
};
// channel: 1 to 8.
ChannelReadings ReadingsOf(std::span<const Sample> samples, int channel);

enum class Verdict : std::uint8_t {
    Trimmed,    // the new offset is ready to write
    InError,    // a reading was the error value
    NotSettled, // the spread exceeds the limit
    OutOfRange, // the offset would not fit its register
};

struct ChannelTrim {
    int channel = 1;
    TenThousandths reference = 0;
    ChannelReadings readings;
    std::int16_t oldOffset = 0; // hundredths, as the unit holds it
    std::int16_t newOffset = 0; // hundredths; the old one unless Trimmed
    Verdict verdict = Verdict::Trimmed;

    bool Changes() const { return verdict == Verdict::Trimmed && newOffset != oldOffset; }
};

// An offset register's hundredths as °C to two places, as the calibration
// tables show the old and the new offset: -1 -> "-0.01", 2500 -> "25.00".
QString HundredthsText(std::int16_t hundredths);

// One trim a channel of settings.references, in channel order. offsets are
// the offset block's eight words as read before the samples were taken.
// The new offset is old + reference - mean, exact, rounded to the register's
// hundredths with ties to the even neighbour (as write offset rounds).
std::vector<ChannelTrim> Trim(std::span<const Sample> samples, std::span<const std::uint16_t> offsets,
                              const Settings& settings);

// After the write: how far the channel's mean reading lies from its
// reference (°C); nullopt when a reading was in error.
std::optional<double> Residual(std::span<const Sample> samples, int channel, TenThousandths reference);

// The channels of "1-8", "1,3,5" or "2-4,7", each once, in order; nullopt
// for anything else, a channel outside 1 to 8 or named twice.
std::optional<std::vector<int>> ParseChannelList(const QString& text);

// A file of one reference a channel: lines "CH=°C" ("3=25.02"), blank
// lines and lines from '#' on ignored. The error names the line.
struct ReferenceFile {
    std::map<int, TenThousandths> references;
    QString error; // set when the text is refused
};
ReferenceFile ParseReferenceFile(const QString& text);

} // namespace calib
