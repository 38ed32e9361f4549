#pragma once

#include "support/CrcOracle.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A frame's hex text with its Modbus CRC-16 appended, low byte first, in the
// monitor's form (upper case, one blank between bytes), by the tests' own
// oracle.
inline QString WithModbusCrc(const QString& hex)
{
    std::vector<std::uint8_t> bytes;
    for (const QString& token : hex.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(token.toUInt(nullptr, 16)));
    const std::uint16_t crc = OracleCrc16(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    QStringList text;
    for (const std::uint8_t byte : bytes)
        text << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return text.join(QLatin1Char(' '));
}
