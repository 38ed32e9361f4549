#include "device/ValueEncoding.h"

#include <QCoreApplication>
#include <QStringList>

#include "device/StationDigits.h"
#include "protocol/NumberText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

std::optional<RegisterBytes> SignedWord(double whole)
{
    if (whole < -32768.0 || whole > 32767.0)
        return std::nullopt;
    const auto word = static_cast<std::uint16_t>(static_cast<std::int32_t>(whole));
    return RegisterBytes{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
}

// The text without its surrounding blanks when that matches the form, else
// an empty text, which no number conversion accepts.
QString TrimmedIfMatches(const QRegularExpression& form, const QString& text)
{
    const QString trimmed = text.trimmed();
    return form.match(trimmed).hasMatch() ? trimmed : QString();
}

const QRegularExpression& DecimalForm()
{
    static const QRegularExpression form(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return form;
}

} // namespace

std::optional<double> ParseDecimal(const QString& text)
{
    bool ok = false;
    const double value = TrimmedIfMatches(DecimalForm(), text).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseWholeNumber(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qlonglong value = TrimmedIfMatches(form, text).toLongLong(&ok);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::vector<std::int32_t>> ParseNumberRanges(const QString& text, std::int32_t lowest,
                                                           std::int32_t highest)
{
    std::vector<std::int32_t> numbers;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList bounds = item.split(QLatin1Char('-'));
        if (bounds.size() > 2)
            return std::nullopt;
        const auto first = ParseWholeNumber(bounds.front());
        const auto last = ParseWholeNumber(bounds.back());
        if (!first || !last || *first < lowest || *last > highest || *last < *first)
            return std::nullopt;
        for (std::int32_t number = *first; number <= *last; ++number)
            numbers.push_back(number);
    }
    return numbers;
}

std::optional<std::int64_t> ScaleDecimalHalfEven(const QString& text, int decimals)
{
    constexpr qsizetype kMostDigits = 18; // below 2^63
    const QString number = TrimmedIfMatches(DecimalForm(), text);
    if (number.isEmpty() || decimals < 0 || decimals > 6)
        return std::nullopt;
    const bool negative = number.front() == QLatin1Char('-');
    const QString digits = number.front().isDigit() || number.front() == QLatin1Char('.') ? number : number.mid(1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);

    // The digits kept, and the first one dropped with whether any after it is not 0.
    const QString kept = whole + fraction.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    if (kept.size() > kMostDigits)
        return std::nullopt;
    const QString dropped = fraction.mid(decimals);
    std::int64_t magnitude = 0;
    for (const QChar digit : kept)
        magnitude = magnitude * 10 + digit.digitValue();
    const int first = dropped.isEmpty() ? 0 : dropped.front().digitValue();
    const bool beyondHalf
        = dropped.size() > 1 && std::any_of(dropped.begin() + 1, dropped.end(), [](QChar c) { return c != QLatin1Char('0'); });
    if (first > 5 || (first == 5 && (beyondHalf || magnitude % 2 == 1)))
        ++magnitude;
    return negative ? -magnitude : magnitude;
}

double RoundHalfEven(double value)
{
    const double below = std::floor(value);
    const double rest = value - below;
    if (rest < 0.5)
        return below;
    if (rest > 0.5)
        return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::optional<RegisterBytes> EncodeOffset(const QString& text)
{
    const auto degrees = ParseDecimal(text);
    if (!degrees)
        return std::nullopt;
    return SignedWord(RoundHalfEven(*degrees * 100.0));
}

std::optional<RegisterBytes> EncodeBValue(const QString& text)
{
    const auto value = ParseDecimal(text);
    if (!value)
        return std::nullopt;
    return SignedWord(RoundHalfEven(*value));
}

QString RegisterHexText(RegisterBytes bytes)
{
    return LastTwoHexDigits(bytes.high) + QLatin1Char(' ') + LastTwoHexDigits(bytes.low);
}

QString StationAddressHexText(std::int32_t value)
{
    return LastTwoHexDigits(value / 256) + QLatin1Char(' ') + LastTwoHexDigits(value % 256);
}

QString ScaledText(float raw, float divisor)
{
    return QString::fromStdString(NumberText(raw / divisor));
}

QString TemperatureText(float raw, float divisor)
{
    if (raw == kChannelErrorValue)
        return QCoreApplication::translate("ValueEncoding", "错误");
    return ScaledText(raw, divisor);
}

std::int16_t SignedRegister(std::uint16_t word)
{
    return static_cast<std::int16_t>(word);
}

std::optional<double> DecodeTemperature(std::uint16_t word, double unitsPerDegree)
{
    const std::int16_t raw = SignedRegister(word);
    if (static_cast<float>(raw) == kChannelErrorValue)
        return std::nullopt;
    return raw / unitsPerDegree;
}

std::optional<std::uint32_t> DecodeResistance32(std::uint32_t value)
{
    if (value >= 0x80000000U)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> DecodeResistance32(std::uint16_t upper, std::uint16_t lower)
{
    return DecodeResistance32(static_cast<std::uint32_t>(upper) << 16 | lower);
}
