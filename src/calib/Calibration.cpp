/*
 * Works out new channel offsets from a window of samples and known reference temperatures, and
 * reads the channel lists and reference files that go with it. Readings and offsets are signed
 * hundredths of a degree, while references are ten-thousandths, so sums are scaled by
 * kPerHundredth before the two meet. ReadingsOf condenses the samples for one channel, and both
 * Trim and Residual build on it. The arithmetic stays in integers up to one final division, so
 * that rounding happens once.
 */
#include "calib/Calibration.h"

#include "device/ValueEncoding.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace calib {

namespace {

constexpr double kHundredthsPerDegree = 100.0;

} // namespace

std::optional<TenThousandths> ParseCelsius(const QString& text)
{
    return ScaleDecimalHalfEven(text, kReferenceDecimals);
}

double ChannelReadings::Mean() const
{
    // The sum is in hundredths: 5003 over 2 samples gives 25.015 degrees. The test for zero keeps
    // an empty window from dividing by zero.
    return count == 0 ? 0.0 : static_cast<double>(sum) / (static_cast<double>(count) * kHundredthsPerDegree);
}

double ChannelReadings::Spread() const
{
    return (highest - lowest) / kHundredthsPerDegree;
}

ChannelReadings ReadingsOf(std::span<const Sample> samples, int channel)
{
    ChannelReadings readings;
    // The limits start at the opposite ends of the range, so the first sample replaces both.
    readings.lowest = std::numeric_limits<std::int16_t>::max();
    readings.highest = std::numeric_limits<std::int16_t>::min();
    for (const Sample& sample : samples) {
        const std::int16_t value = SignedRegister(sample.at(static_cast<std::size_t>(channel - 1)));
        // One error value puts the whole window in error, since averaging it in would falsify the
        // mean. The cast gives the constant the same signed 16-bit form as value, without which a
        // pattern above 0x7FFF could never match.
        if (value == static_cast<std::int16_t>(kChannelErrorValue))
            return {true};
        readings.sum += value;
        ++readings.count;
        readings.lowest = std::min(readings.lowest, value);
        readings.highest = std::max(readings.highest, value);
    }
    // No samples counts as an error too, so callers that have checked inError may divide by count.
    if (readings.count == 0)
        return {true};
    return readings;
}

QString HundredthsText(std::int16_t hundredths)
{
    return QString::number(hundredths / kHundredthsPerDegree, 'f', 2);
}

// Gives one entry for each reference, whatever its verdict. Channels count from 1, and offsets
// must reach as far as the highest channel that has a reference.
std::vector<ChannelTrim> Trim(std::span<const Sample> samples, std::span<const std::uint16_t> offsets,
                              const Settings& settings)
{
    std::vector<ChannelTrim> trims;
    for (const auto& [channel, reference] : settings.references) {
        ChannelTrim trim;
        trim.channel = channel;
        trim.reference = reference;
        trim.readings = ReadingsOf(samples, channel);
        trim.oldOffset = SignedRegister(offsets[static_cast<std::size_t>(channel - 1)]);
        // Starting from the old offset means that a channel which is in error, not settled or out
        // of range keeps the offset it had.
        trim.newOffset = trim.oldOffset;
        const ChannelReadings& r = trim.readings;
        if (r.inError) {
            trim.verdict = Verdict::InError;
        } else if ((r.highest - r.lowest) * kPerHundredth > settings.maxSpread) {
            trim.verdict = Verdict::NotSettled;
        } else {
            // In ten-thousandths times the count, exact: n (old + reference) - mean n.
            const std::int64_t n = r.count;
            // With old offset 10, reference 250200 and readings 2500 and 2503, this is 2 * (1000 +
            // 250200) - 500300 = 2100. Divided by 200 that is 10.5 hundredths, which rounds half
            // to even to 10.
            const std::int64_t scaled = n * (trim.oldOffset * kPerHundredth + reference) - r.sum * kPerHundredth;
            // A quotient that is a tie is exact in a double, and one that is
            // not lies at least 1 / (100 n) from it: the rounding sees the
            // exact value.
            const double hundredths
                = RoundHalfEven(static_cast<double>(scaled) / static_cast<double>(n * kPerHundredth));
            // Checked while still a double, because converting a value that int16_t cannot hold is
            // undefined.
            if (hundredths < std::numeric_limits<std::int16_t>::min()
                || hundredths > std::numeric_limits<std::int16_t>::max()) {
                trim.verdict = Verdict::OutOfRange;
            } else {
                trim.newOffset = static_cast<std::int16_t>(hundredths);
            }
        }
        trims.push_back(trim);
    }
    return trims;
}

std::optional<double> Residual(std::span<const Sample> samples, int channel, TenThousandths reference)
{
    // The result is mean minus reference in degrees, positive when the channel reads high:
    // readings 2500 and 2503 against 250200 give -100 / 20000 = -0.005.
    const ChannelReadings readings = ReadingsOf(samples, channel);
    if (readings.inError)
        return std::nullopt;
    // One division of exact integers: the nearest double to the residual.
    const std::int64_t scaled = readings.sum * kPerHundredth - reference * readings.count;
    return static_cast<double>(scaled) / (static_cast<double>(readings.count * kPerHundredth) * kHundredthsPerDegree);
}

std::optional<std::vector<int>> ParseChannelList(const QString& text)
{
    const auto numbers = ParseNumberRanges(text, 1, kChannelCount);
    if (!numbers)
        return std::nullopt;
    std::vector<int> channels(numbers->begin(), numbers->end());
    // Sorting puts equal channels next to each other, which the adjacent_find below depends on:
    // 1-3,2 becomes 1,2,2,3 and is refused.
    std::sort(channels.begin(), channels.end());
    // A channel named twice is a typing slip, not a wish to trim it twice.
    if (std::adjacent_find(channels.begin(), channels.end()) != channels.end())
        return std::nullopt;
    return channels;
}

ReferenceFile ParseReferenceFile(const QString& text)
{
    ReferenceFile file;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Without a # indexOf gives -1, and left(-1) returns the whole line. Trimming also drops
        // the carriage return of a CRLF file.
        const QString line = lines[i].left(lines[i].indexOf(QLatin1Char('#'))).trimmed();
        if (line.isEmpty())
            continue;
        // Clearing the references means a refused file never hands on the lines that were read
        // before the bad one.
        const auto refuse = [&file, i](const QString& why) {
            file.references.clear();
            file.error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return file;
        };
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const auto channel = equals < 0 ? std::nullopt : ParseWholeNumber(line.left(equals));
        const auto reference = equals < 0 ? std::nullopt : ParseCelsius(line.mid(equals + 1));
        if (!channel || *channel < 1 || *channel > kChannelCount || !reference)
            return refuse(QStringLiteral("expected CH=°C with CH 1 to 8, e.g. 3=25.02"));
        // emplace leaves an existing entry alone and reports false, which is how a repeated
        // channel is noticed.
        if (!file.references.emplace(*channel, *reference).second)
            return refuse(QStringLiteral("channel %1 is given twice").arg(*channel));
    }
    if (file.references.empty())
        file.error = QStringLiteral("no CH=°C line");
    return file;
}

} // namespace calib
