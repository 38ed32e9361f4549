#include "service/UnitReading.h"

#include "device/Registers.h"
#include "device/ValueFormat.h"
#include "files/ReadingsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <span>

QString ChannelState(const UnitReading& reading, std::size_t channel)
{
    if (reading.state == UnitReading::State::Offline || channel >= reading.temperatureWords.size())
        return QStringLiteral("unit offline");
    const RegisterBlock& info = BlockInfo(Block::Temperatures);
    const std::span<const std::uint16_t> word(&reading.temperatureWords[channel], 1);
    if (!DecodeValue(info, word))
        return QStringLiteral("sensor error");
    return reading.state == UnitReading::State::Stale ? QStringLiteral("stale") : QStringLiteral("ok");
}

QByteArray ReadingMessage(const UnitReading& reading)
{
    const RegisterBlock& temperatures = BlockInfo(Block::Temperatures);
    QJsonObject message;
    message.insert(QStringLiteral("time"), ReadingTime(reading.time));
    message.insert(QStringLiteral("seq"), static_cast<qint64>(reading.seq));
    message.insert(QStringLiteral("line"), reading.line);
    message.insert(QStringLiteral("station"), reading.station);
    if (reading.state == UnitReading::State::Offline || reading.temperatureWords.size() != temperatures.values) {
        QJsonArray nulls;
        for (int ch = 0; ch < kChannelCount; ++ch)
            nulls.append(QJsonValue::Null);
        message.insert(QStringLiteral("temperatures"), nulls);
    } else {
        message.insert(QStringLiteral("temperatures"), JsonValue(temperatures, reading.temperatureWords));
    }
    QJsonArray channels;
    for (std::size_t ch = 0; ch < static_cast<std::size_t>(kChannelCount); ++ch)
        channels.append(ChannelState(reading, ch));
    message.insert(QStringLiteral("channels"), channels);
    if (reading.state == UnitReading::State::Stale)
        message.insert(QStringLiteral("read_at"), ReadingTime(reading.lastRead));
    if (reading.state == UnitReading::State::Fresh && reading.moduleWord) {
        const std::uint16_t word = *reading.moduleWord;
        message.insert(QStringLiteral("module_temperature"), ValueJson(BlockInfo(Block::ModuleTemperature), std::span(&word, 1)));
    }
    if (reading.hardwareId)
        message.insert(QStringLiteral("hardware_id"), *reading.hardwareId);
    if (reading.replacedId)
        message.insert(QStringLiteral("replaced_hardware_id"), *reading.replacedId);
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}
