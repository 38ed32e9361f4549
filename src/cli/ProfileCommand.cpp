/*
 * Saves a unit's settings to a file, compares them with a file, or writes a file's settings to the
 * unit. Each command reads the whole unit through ReadProfile; diff and apply then work from the
 * list Differences returns, so apply writes only what differs. The first failure is printed by
 * Fail and ends the command with its exit code. Apply relies on the order of that list, because
 * station and baud rate change how the unit is reached.
 */
#include "cli/ProfileCommand.h"

#include "cli/WriteCommand.h"
#include "device/ValueFormat.h"
#include "files/AtomicFile.h"
#include "unit/BlockReader.h"
#include "unit/SettingWrites.h"

#include <QJsonArray>

namespace {

// Reads all profile blocks or fails with the first failure; a partly read profile is not returned.
Result<Profile> ReadProfile(UnitLink& unit)
{
    const std::vector<Block> blocks = ProfileBlocks();
    const BlockReading reading = ReadBlocks(unit, blocks);
    if (!reading.Complete())
        return reading.failures.front();
    // ProfileOf is empty when a block is missing, so this dereference relies on Complete() meaning
    // that every requested block was read.
    return *ProfileOf(reading.words);
}

QString WordText(Block block, std::uint16_t word)
{
    // ValueText takes a run of words, so the single word is wrapped in an array of one.
    const std::uint16_t words[] = {word};
    return ValueText(BlockInfo(block), words);
}

QJsonValue WordJson(Block block, std::uint16_t word)
{
    const std::uint16_t words[] = {word};
    return ValueJson(BlockInfo(block), words);
}

QString SettingName(const Difference& difference)
{
    const QString name = QString::fromLatin1(BlockInfo(difference.block).name);
    // Channel 0 marks a setting of the whole unit; channels count from 1 and are added to the
    // name, as "NAME CH3".
    return difference.channel == 0 ? name : QStringLiteral("%1 CH%2").arg(name).arg(difference.channel);
}

ExitCode Fail(Output& output, const Failure& failure)
{
    output.Error(failure.message);
    return failure.code;
}

} // namespace

ExitCode RunProfileSave(Session& session, Output& output, const QString& file)
{
    // A target that cannot be written stops the command before the unit is asked.
    AtomicFile out(file);
    if (const auto failure = out.Open())
        return Fail(output, {ExitCode::OutputFailed, QStringLiteral("profile ") + *failure});
    const auto profile = ReadProfile(session.Unit());
    if (!profile)
        return Fail(output, profile.Error());
    // Writing begins only after the unit was read in full, so a failed read puts no partial
    // profile into the output.
    if (const auto failure = SaveProfile(out, *profile))
        return Fail(output, *failure);
    // With "-" the profile itself is on standard output, and a confirmation after it would spoil
    // the JSON for its reader.
    if (out.IsStandardOutput())
        return ExitCode::Done;
    if (output.Json())
        output.Object(ProfileJson(*profile));
    else
        output.Line(QStringLiteral("saved the settings of hardware ID %1 to %2").arg(profile->hardwareId).arg(file));
    return ExitCode::Done;
}

ExitCode RunProfileDiff(Session& session, Output& output, const Profile& file)
{
    const auto unit = ReadProfile(session.Unit());
    if (!unit)
        return Fail(output, unit.Error());
    // The argument order decides which value ends up in `unit` and which in `file`; swapping them
    // would swap the columns below.
    const std::vector<Difference> differences = Differences(*unit, file);

    if (output.Json()) {
        QJsonArray list;
        for (const Difference& difference : differences) {
            QJsonObject entry;
            entry.insert(QStringLiteral("setting"), QString::fromLatin1(BlockInfo(difference.block).key));
            // Settings of the whole unit have no "channel" key, instead of a channel 0.
            if (difference.channel != 0)
                entry.insert(QStringLiteral("channel"), difference.channel);
            entry.insert(QStringLiteral("unit"), WordJson(difference.block, difference.unit));
            entry.insert(QStringLiteral("file"), WordJson(difference.block, difference.file));
            list.append(entry);
        }
        QJsonObject object;
        object.insert(QStringLiteral("differences"), list);
        object.insert(QStringLiteral("hardware_id"),
                      QJsonObject {{QStringLiteral("unit"), unit->hardwareId}, {QStringLiteral("file"), file.hardwareId}});
        output.Object(object);
        // The exit code depends on the settings alone: two units with different hardware IDs but
        // equal settings give Done.
        return differences.empty() ? ExitCode::Done : ExitCode::Differs;
    }

    if (unit->hardwareId != file.hardwareId)
        output.Line(QStringLiteral("hardware ID: unit %1, file %2 (not a setting)").arg(unit->hardwareId).arg(file.hardwareId));
    if (differences.empty()) {
        output.Line(QStringLiteral("no settings differ"));
        return ExitCode::Done;
    }
    Table table;
    table.Add({QStringLiteral("setting"), QStringLiteral("unit"), QStringLiteral("file")});
    for (const Difference& difference : differences) {
        table.Add({SettingName(difference), WordText(difference.block, difference.unit),
                   WordText(difference.block, difference.file)});
    }
    for (const QString& line : table.Lines())
        output.Line(line);
    return ExitCode::Differs;
}

ExitCode RunProfileApply(Session& session, Output& output, const Profile& file, bool verify)
{
    // A line mode the PC side cannot follow the unit to stops the apply
    // before anything is sent, not halfway. The unit ends at the file's mode
    // whatever it holds now, so this needs nothing read from it.
    LineSettings final = LineAfterWrite(Block::BaudCode, file.baudCode, session.LineMode());
    final = LineAfterWrite(Block::ParityCode, file.parityCode, final);
    final = LineAfterWrite(Block::StopBitsCode, file.stopBitsCode, final);
    // The check is skipped when the mode stays as it is, and with --no-verify, as the unit is then
    // not followed.
    if (verify && final != session.LineMode() && !session.CanSetLine(final)) {
        return Fail(output, {ExitCode::Usage,
                             QStringLiteral("%1the PC side cannot be set to %2, so the unit could not be followed "
                                            "there; nothing was written (--no-verify writes it all the same)")
                                 .arg(session.Unit().Where(), final.Text())});
    }

    const auto unit = ReadProfile(session.Unit());
    if (!unit)
        return Fail(output, unit.Error());
    const std::vector<Difference> differences = Differences(*unit, file);
    if (differences.empty()) {
        // The same keys as after a real apply, with an empty list, so scripts need no special
        // case.
        if (output.Json())
            output.Object(QJsonObject {{QStringLiteral("written"), QJsonArray()}, {QStringLiteral("verified"), verify}});
        else
            output.Line(QStringLiteral("no settings differ; nothing written"));
        return ExitCode::Done;
    }

    // Channel blocks go out as one batch each; the settings one by one, in
    // the order Differences gives them (station and baud last).
    const auto where = [&session] {
        return QStringLiteral("station %1, %2").arg(session.Unit().Station()).arg(session.LineMode().Text());
    };
    QJsonArray written;
    // Channels go first, while station and line mode are still the ones the unit was read with.
    for (const Block block : {Block::Offsets, Block::BValues}) {
        ChannelWords words;
        for (const Difference& difference : differences) {
            // Only the differing channels are collected, keyed by channel number; equal ones are
            // not sent.
            if (difference.block == block)
                words.emplace(difference.channel, difference.file);
        }
        if (words.empty())
            continue;
        const auto report = WriteChannels(session, block, words, verify);
        // A failure stops here and leaves earlier writes in place. Running the command again
        // compares anew and writes only what still differs.
        if (!report)
            return Fail(output, report.Error());
        if (!output.Json())
            ShowWrite(output, *report, where());
        // The JSON names a channel block once, however many of its channels were written.
        written.append(QString::fromLatin1(BlockInfo(block).key));
    }
    for (const Difference& difference : differences) {
        // Channel differences were already written by the batches above.
        if (difference.channel != 0)
            continue;
        // The list gives parity, stop bits, station, baud rate. Sorting it otherwise would change
        // which address and mode the later writes need.
        const auto report = WriteSetting(session, difference.block, difference.file, verify);
        if (!report)
            return Fail(output, report.Error());
        if (!output.Json())
            ShowWrite(output, *report, where());
        written.append(QString::fromLatin1(BlockInfo(difference.block).key));
    }
    if (output.Json())
        output.Object(QJsonObject {{QStringLiteral("written"), written}, {QStringLiteral("verified"), verify}});
    return ExitCode::Done;
}
