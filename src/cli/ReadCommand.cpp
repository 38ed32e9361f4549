/*
 * Reads the requested blocks through the session's unit, then prints what arrived as one JSON
 * object or as text lines. Both forms are built from the same map of blocks to words, so a block
 * that failed is simply absent from them. Failures are reported before the readings.
 */
#include "cli/ReadCommand.h"

#include "device/ValueFormat.h"
#include "unit/BlockReader.h"

QStringList ReadingLines(const BlockWords& words)
{
    Table channels;
    Table singles;
    for (const auto& [block, blockWords] : words) {
        const RegisterBlock& info = BlockInfo(block);
        QString name = QString::fromLatin1(info.name);
        if (const QString unit = UnitText(info); !unit.isEmpty())
            name += QLatin1Char(' ') + unit;
        const QStringList texts = ValueTexts(info, blockWords);
        if (info.values == 1) {
            singles.Add({name, texts.front()});
            continue;
        }
        // The heading waits for the first channel block, so a reading of single values alone
        // leaves this table empty and prints no CH row.
        if (channels.Empty())
            channels.Add({QString(), "CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"});
        channels.Add(QStringList {name} + texts);
    }
    QStringList lines = channels.Lines();
    // The blank line separates the two tables, so it is added only when both have rows.
    if (!lines.isEmpty() && !singles.Empty())
        lines << QString();
    return lines + singles.Lines();
}

QJsonObject ReadingJson(const BlockWords& words)
{
    QJsonObject object;
    for (const auto& [block, blockWords] : words) {
        const RegisterBlock& info = BlockInfo(block);
        object.insert(QString::fromLatin1(info.key), JsonValue(info, blockWords));
    }
    return object;
}

ExitCode RunRead(Session& session, Output& output, std::span<const Block> blocks)
{
    const BlockReading reading = ReadBlocks(session.Unit(), blocks);
    for (const Failure& failure : reading.failures)
        output.Error(failure.message);
    if (!reading.words.empty()) {
        if (output.Json()) {
            output.Object(ReadingJson(reading.words));
        } else {
            for (const QString& line : ReadingLines(reading.words))
                output.Line(line);
        }
    }
    // front() relies on an incomplete reading holding at least one failure.
    return reading.Complete() ? ExitCode::Done : reading.failures.front().code;
}
