/*
 * Turns a line mode into character timing and its display text.
 */
#include "line/Line.h"

#include "serial/WireTime.h"

double LineSettings::BitsPerCharacter() const
{
    // Without the leading ::, the name would find this member, not the free function.
    return ::BitsPerCharacter(parity != Parity::None, StopBitsCount(stopBits));
}

std::chrono::microseconds LineSettings::WireTime(std::size_t characters) const
{
    return ::WireTime(characters, BitsPerCharacter(), baud);
}

QString LineSettings::Text() const
{
    // Indexed by parity's numeric value, so the letters must keep the enumerators' order.
    static constexpr char kParityLetters[] = {'N', 'O', 'E'};
    return QStringLiteral("%1 8%2%3")
        .arg(baud)
        .arg(QLatin1Char(kParityLetters[static_cast<int>(parity)]))
        .arg(QString::fromLatin1(StopBitsName(stopBits)));
}
