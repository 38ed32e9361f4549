/*
 * Turns the text of write arguments into register words or codes, and answers anything out of
 * range with a usage failure. ChannelWord converts a single offset or B value, and
 * ParseChannelValues uses it for each CH=VALUE and collects the words by channel. The remaining
 * parsers each handle one setting. No device is touched, so bad input is refused before a write
 * can begin.
 */
#include "cli/WriteArguments.h"

#include "device/ValueEncoding.h"

namespace {

Failure Usage(const QString& message)
{
    return {ExitCode::Usage, message};
}

} // namespace

std::optional<std::uint16_t> ChannelWord(Block block, const QString& text)
{
    if (block == Block::Offsets) {
        // The limits are tested on the scaled number before the casts, which would otherwise wrap
        // it. "-1.5" becomes -150 and then the word 65386, its two's complement.
        const auto hundredths = ScaleDecimalHalfEven(text, 2);
        if (!hundredths || *hundredths < -32768 || *hundredths > 32767)
            return std::nullopt;
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(*hundredths));
    }
    const auto whole = ParseWholeNumber(text);
    if (!whole || *whole < 1 || *whole > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*whole);
}

// These limits are the ones ChannelWord tests, in degrees for offsets: -32768 and 32767
// hundredths. A change there needs one here.
QString ChannelRange(Block block)
{
    return block == Block::Offsets ? QStringLiteral("a number of °C from -327.68 to 327.67")
                                   : QStringLiteral("a whole number from 1 to 65535");
}

Result<ChannelWords> ParseChannelValues(Block block, const QStringList& arguments)
{
    const QString setting = block == Block::Offsets ? QStringLiteral("offset") : QStringLiteral("bvalue");
    ChannelWords words;
    for (const QString& argument : arguments) {
        // Split at the first equals sign; a later one stays in the value, for ChannelWord to
        // judge.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals < 0)
            return Usage(QStringLiteral("%1 %2: expected CH=VALUE, CH 1 to 8 or all").arg(setting, argument));
        const QString channel = argument.left(equals).trimmed();
        const QString value = argument.mid(equals + 1);
        // The value is judged before the channel, so an argument with both wrong gets the message
        // about the value.
        const auto word = ChannelWord(block, value);
        if (!word)
            return Usage(QStringLiteral("%1 %2: the value must be %3").arg(setting, argument, ChannelRange(block)));

        std::vector<int> channels;
        if (channel.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
            for (int ch = 1; ch <= kChannelCount; ++ch)
                channels.push_back(ch);
        } else {
            bool ok = false;
            const int number = channel.toInt(&ok);
            if (!ok || number < 1 || number > kChannelCount)
                return Usage(QStringLiteral("%1 %2: the channel must be 1 to 8 or all").arg(setting, argument));
            channels.push_back(number);
        }
        for (const int ch : channels) {
            // emplace refuses a channel already present, which also catches an overlap with "all":
            // "all=1" followed by "3=2" fails at channel 3.
            if (!words.emplace(ch, *word).second)
                return Usage(QStringLiteral("%1: channel %2 is given twice").arg(setting).arg(ch));
        }
    }
    // Reached with an empty map only when there were no arguments, since each accepted one adds a
    // channel.
    if (words.empty())
        return Usage(QStringLiteral("%1: give at least one CH=VALUE").arg(setting));
    return words;
}

Result<std::uint16_t> ParseStation(const QString& text)
{
    const auto station = ParseWholeNumber(text);
    if (!station || *station < 1 || *station > 247)
        return Usage(QStringLiteral("station %1: must be a whole number from 1 to 247").arg(text));
    return static_cast<std::uint16_t>(*station);
}

Result<std::uint16_t> ParseBaudCode(const QString& text)
{
    const auto baud = ParseWholeNumber(text);
    // Text that is no whole number and a rate without a code both end up empty here and share one
    // message. What is returned is the code, not the rate.
    const auto code = baud ? CodeOfBaud(*baud) : std::nullopt;
    if (!code) {
        return Usage(QStringLiteral("baud %1: must be one of 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, "
                                    "57600, 115200")
                         .arg(text));
    }
    return *code;
}

Result<std::uint16_t> ParseParityCode(const QString& text)
{
    // Lowered first, so "Even" and "even" give the same result.
    const auto parity = ParityNamed(text.toLower().toStdString());
    if (!parity)
        return Usage(QStringLiteral("parity %1: must be none, odd or even").arg(text));
    return static_cast<std::uint16_t>(*parity);
}

Result<std::uint16_t> ParseStopBitsCode(const QString& text)
{
    // Matched as text and not as a number, since 1.5 is one of the choices.
    const auto stopBits = StopBitsNamed(text.toStdString());
    if (!stopBits)
        return Usage(QStringLiteral("stopbits %1: must be 1, 1.5 or 2").arg(text));
    return static_cast<std::uint16_t>(*stopBits);
}
