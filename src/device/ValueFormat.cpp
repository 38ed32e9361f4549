#include "device/ValueFormat.h"

#include "device/ValueEncoding.h"

#include <QJsonArray>

namespace {

QString Unknown(std::uint16_t code)
{
    return QStringLiteral("unknown (code %1)").arg(code);
}

QString CodeText(Block block, std::uint16_t code)
{
    switch (block) {
    case Block::BaudCode:
        if (const auto baud = BaudOfCode(code))
            return QString::number(*baud);
        return code < kFirstBaudCode ? QStringLiteral("unsupported (code %1)").arg(code) : Unknown(code);
    case Block::ParityCode:
        if (const auto parity = ParityOfCode(code))
            return QString::fromLatin1(ParityName(*parity));
        return Unknown(code);
    case Block::StopBitsCode:
        if (const auto stopBits = StopBitsOfCode(code))
            return QString::fromLatin1(StopBitsName(*stopBits));
        return Unknown(code);
    default:
        return QString::number(code);
    }
}

QJsonValue CodeJson(Block block, std::uint16_t code)
{
    switch (block) {
    case Block::BaudCode:
        if (const auto baud = BaudOfCode(code))
            return *baud;
        return QJsonValue::Null;
    case Block::ParityCode:
        if (const auto parity = ParityOfCode(code))
            return QString::fromLatin1(ParityName(*parity));
        return QJsonValue::Null;
    case Block::StopBitsCode:
        if (const auto stopBits = StopBitsOfCode(code))
            return StopBitsCount(*stopBits);
        return QJsonValue::Null;
    default:
        return code;
    }
}

bool IsCode(Block block)
{
    return block == Block::BaudCode || block == Block::ParityCode || block == Block::StopBitsCode;
}

} // namespace

QString ValueText(const RegisterBlock& info, std::span<const std::uint16_t> valueWords)
{
    if (valueWords.size() < info.WordsPerValue())
        return {};
    if (IsCode(info.block))
        return CodeText(info.block, valueWords[0]);
    const auto value = DecodeValue(info, valueWords);
    if (!value)
        return info.hasErrorValue ? QStringLiteral("error") : QStringLiteral("over range");
    if (info.divisor == 1)
        return QString::number(static_cast<qint64>(*value));
    // The console's own number text of the same register.
    return ScaledText(SignedRegister(valueWords[0]), static_cast<float>(info.divisor));
}

QJsonValue ValueJson(const RegisterBlock& info, std::span<const std::uint16_t> valueWords)
{
    if (valueWords.size() < info.WordsPerValue())
        return QJsonValue::Null;
    if (IsCode(info.block))
        return CodeJson(info.block, valueWords[0]);
    const auto value = DecodeValue(info, valueWords);
    if (!value)
        return QJsonValue::Null;
    if (info.divisor == 1)
        return static_cast<qint64>(*value);
    return *value;
}

QStringList ValueTexts(const RegisterBlock& info, std::span<const std::uint16_t> words)
{
    QStringList texts;
    for (std::size_t i = 0; i < info.values; ++i) {
        const std::size_t first = i * info.WordsPerValue();
        texts << (first < words.size() ? ValueText(info, words.subspan(first)) : QString());
    }
    return texts;
}

QJsonValue JsonValue(const RegisterBlock& info, std::span<const std::uint16_t> words)
{
    if (info.values == 1)
        return ValueJson(info, words);
    QJsonArray values;
    for (std::size_t i = 0; i < info.values; ++i) {
        const std::size_t first = i * info.WordsPerValue();
        values.append(first < words.size() ? ValueJson(info, words.subspan(first)) : QJsonValue(QJsonValue::Null));
    }
    return values;
}

QString UnitText(const RegisterBlock& info)
{
    switch (info.block) {
    case Block::Temperatures:
    case Block::FineTemperatures:
    case Block::Offsets:
    case Block::ModuleTemperature: return QStringLiteral("°C");
    case Block::Resistances:
    case Block::Resistances32: return QStringLiteral("Ω");
    case Block::BaudCode: return QStringLiteral("bit/s");
    default: return {};
    }
}
