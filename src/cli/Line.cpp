/*
 * Derives the character length, transmission time and display text of a line mode.
 */
#include "cli/Line.h"

#include "serial/WireTime.h"

// Start, data, parity and stop bits: 8N1 gives 10, 8E1 gives 11.
double LineSettings::BitsPerCharacter() const
{
    const double parityBits = parity == Parity::None ? 0.0 : 1.0;
    return 1.0 + 8.0 + parityBits + StopBitsCount(stopBits);
}

std::chrono::microseconds LineSettings::WireTime(std::size_t characters) const
{
    return ::WireTime(characters, BitsPerCharacter(), baud);
}

QString LineSettings::Text() const
{
    // Indexed by Parity's value, so the order must match the enum.
    static constexpr char kParityLetters[] = {'N', 'O', 'E'};
    return QStringLiteral("%1 8%2%3")
        .arg(baud)
        .arg(QLatin1Char(kParityLetters[static_cast<int>(parity)]))
        .arg(QString::fromLatin1(StopBitsName(stopBits)));
}
