#include "device/StationDigits.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdint>

QString LastTwoHexDigits(long long value)
{
    const auto low = static_cast<std::uint32_t>(value) & 0xFFU;
    return QStringLiteral("%1").arg(low, 2, 16, QLatin1Char('0')).toUpper();
}

namespace {

// Plain decimal only: an optional sign, digits, an optional fraction.
std::optional<double> DecimalValue(const QString& text)
{
    static const QRegularExpression kDecimal(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!kDecimal.match(text).hasMatch())
        return std::nullopt;
    // Too many digits give an infinity, still a number far out of range.
    return text.trimmed().toDouble();
}

} // namespace

std::optional<double> StationNumberOf(const QString& text)
{
    const auto value = DecimalValue(text);
    if (!value)
        return std::nullopt;
    return std::nearbyint(*value);
}

std::optional<QString> StationDigitsOf(const QString& text)
{
    const auto value = DecimalValue(text);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > 2147483647.0)
        return std::nullopt;
    return LastTwoHexDigits(static_cast<long long>(std::nearbyint(*value)));
}
