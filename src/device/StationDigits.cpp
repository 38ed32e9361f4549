#include "device/StationDigits.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdint>

QString LastTwoHexDigits(long long value)
{
    const auto low = static_cast<std::uint32_t>(value) & 0xFFU;
    return QStringLiteral("%1").arg(low, 2, 16, QLatin1Char('0')).toUpper();
}

std::optional<QString> StationDigitsOf(const QString& text)
{
    // Plain decimal only: an optional sign, digits, an optional fraction.
    static const QRegularExpression kDecimal(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!kDecimal.match(text).hasMatch())
        return std::nullopt;
    const double value = text.trimmed().toDouble();
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0)
        return std::nullopt;
    return LastTwoHexDigits(static_cast<long long>(std::nearbyint(value)));
}
