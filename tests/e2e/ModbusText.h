#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A frame's hex text with its Modbus CRC-16 appended, low byte first, in the
// monitor's form (upper case, one blank between bytes). Worked out here on
// its own, bit by bit, with none of the console's codec (FrameCodec): a fault
// there cannot hide behind the same fault in the oracle.
inline QString WithModbusCrc(const QString& hex)
{
    std::vector<std::uint8_t> bytes;
    for (const QString& token : hex.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(token.toUInt(nullptr, 16)));
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    QStringList text;
    for (const std::uint8_t byte : bytes)
        text << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return text.join(QLatin1Char(' '));
}
