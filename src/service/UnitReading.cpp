#include "service/UnitReading.h"

#include "device/Registers.h"
#include "device/ValueFormat.h"
#include "files/ReadingsLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <span>
#include <utility>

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

namespace {

// The message is written as text in one buffer: QJsonDocument would build
// a tree, a CBOR copy of it and then the text, a seventh of the service's
// time at 512 readings a second. The values are the register map's own.
class MessageText {
public:
    MessageText() { m_out.reserve(320); }

    QByteArray Finish() &&
    {
        m_out += '}';
        return std::move(m_out);
    }

    MessageText& Key(const char* key)
    {
        m_out += m_out.isEmpty() ? '{' : ',';
        m_out += '"';
        m_out += key;
        m_out += "\":";
        return *this;
    }

    void Value(const QJsonValue& value)
    {
        switch (value.type()) {
        case QJsonValue::Bool: m_out += value.toBool() ? "true" : "false"; break;
        case QJsonValue::Double:
            // A whole number kept as one is written as QJsonDocument writes
            // it, never in an exponent.
            if (value.toVariant().typeId() == QMetaType::LongLong)
                Integer(value.toInteger());
            else
                Number(value.toDouble());
            break;
        case QJsonValue::String: Text(value.toString()); break;
        // A register value is never one: written whole, should a block have it.
        case QJsonValue::Array: m_out += QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact); break;
        case QJsonValue::Object: m_out += QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact); break;
        case QJsonValue::Null:
        case QJsonValue::Undefined: m_out += "null"; break;
        }
    }

    void Number(double value)
    {
        // As QJsonDocument writes it: the shortest text that reads back as
        // the same number, and null for what JSON cannot carry.
        if (qIsFinite(value))
            m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        else
            m_out += "null";
    }

    void Integer(qint64 value) { m_out += QByteArray::number(value); }

    void Text(const QString& text)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        m_out += '"';
        // Names, states and times are ASCII as a rule: no copy of them in UTF-8.
        qsizetype plain = 0;
        while (plain < text.size() && text[plain].unicode() >= 0x20 && text[plain].unicode() < 0x80 && text[plain] != u'"'
               && text[plain] != u'\\')
            m_out += static_cast<char>(text[plain++].unicode());
        for (const char c : QStringView(text).sliced(plain).toUtf8()) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += c;
            } else if (byte < 0x20) {
                m_out += "\\u00";
                m_out += kHex[byte >> 4];
                m_out += kHex[byte & 0xF];
            } else {
                m_out += c;
            }
        }
        m_out += '"';
    }

    template <typename Each>
    void Array(std::size_t count, Each each)
    {
        m_out += '[';
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                m_out += ',';
            each(i);
        }
        m_out += ']';
    }

private:
    QByteArray m_out;
};

} // namespace

QByteArray ReadingMessage(const UnitReading& reading)
{
    const RegisterBlock& temperatures = BlockInfo(Block::Temperatures);
    const auto channels = static_cast<std::size_t>(kChannelCount);
    MessageText message;
    message.Key("time").Text(ReadingTime(reading.time));
    message.Key("seq").Integer(static_cast<qint64>(reading.seq));
    message.Key("line").Text(reading.line);
    message.Key("station").Integer(reading.station);
    message.Key("temperatures");
    if (reading.state == UnitReading::State::Offline || reading.temperatureWords.size() != temperatures.values)
        message.Array(channels, [&](std::size_t) { message.Value(QJsonValue::Null); });
    else
        message.Array(temperatures.values, [&](std::size_t ch) {
            const std::span<const std::uint16_t> words(reading.temperatureWords);
            message.Value(ValueJson(temperatures, words.subspan(ch * temperatures.WordsPerValue())));
        });
    message.Key("channels").Array(channels, [&](std::size_t ch) { message.Text(ChannelState(reading, ch)); });
    if (reading.state == UnitReading::State::Stale)
        message.Key("read_at").Text(ReadingTime(reading.lastRead));
    if (reading.state == UnitReading::State::Fresh && reading.moduleWord) {
        const std::uint16_t word = *reading.moduleWord;
        message.Key("module_temperature").Value(ValueJson(BlockInfo(Block::ModuleTemperature), std::span(&word, 1)));
    }
    if (reading.hardwareId)
        message.Key("hardware_id").Integer(*reading.hardwareId);
    if (reading.replacedId)
        message.Key("replaced_hardware_id").Integer(*reading.replacedId);
    return std::move(message).Finish();
}
