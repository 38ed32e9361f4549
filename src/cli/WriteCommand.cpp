/*
 * Carries a write command from its arguments to the printed result. PrepareWrite checks the
 * setting and its values without using a session, RunWrite performs the prepared write, and
 * ShowWrite prints the old and new values. Offsets and B values travel as words per channel, the
 * other settings as a single code, and the block in PreparedWrite tells the two kinds apart.
 */
#include "cli/WriteCommand.h"

#include "cli/WriteArguments.h"
#include "device/ValueFormat.h"

Result<PreparedWrite> PrepareWrite(const QString& setting, const QStringList& values, bool verify)
{
    if (setting == QLatin1String("offset") || setting == QLatin1String("bvalue")) {
        const Block block = setting == QLatin1String("offset") ? Block::Offsets : Block::BValues;
        const auto words = ParseChannelValues(block, values);
        if (!words)
            return words.Error();
        // The code is unused for the channel blocks, so it is 0; the settings below leave the
        // channels empty instead.
        return PreparedWrite {block, *words, 0, verify};
    }

    struct SettingParser {
        const char* name;
        Block block;
        Result<std::uint16_t> (*parse)(const QString&);
    };
    // A further single-value setting needs a row here with its block and parser; the loop below
    // takes care of the rest.
    static constexpr SettingParser kSettings[] = {
        {"station", Block::Station, ParseStation},
        {"baud", Block::BaudCode, ParseBaudCode},
        {"parity", Block::ParityCode, ParseParityCode},
        {"stopbits", Block::StopBitsCode, ParseStopBitsCode},
    };
    for (const SettingParser& parser : kSettings) {
        if (setting != QLatin1String(parser.name))
            continue;
        // Checked before front is called, which needs at least one value.
        if (values.size() != 1)
            return Failure {ExitCode::Usage, QStringLiteral("write %1: give exactly one value").arg(setting)};
        const auto code = parser.parse(values.front());
        if (!code)
            return code.Error();
        return PreparedWrite {parser.block, {}, *code, verify};
    }
    return Failure {ExitCode::Usage, QStringLiteral("write %1: no such setting").arg(setting)};
}

void ShowWrite(Output& output, const WriteReport& report, const QString& where)
{
    const RegisterBlock& info = BlockInfo(report.block);
    if (output.Json()) {
        QJsonObject object;
        object.insert(QString::fromLatin1(info.key), JsonValue(info, report.after));
        object.insert(QStringLiteral("verified"), report.verified);
        // Present only when true, so a script must take a missing key as false.
        if (report.readBack)
            object.insert(QStringLiteral("readBack"), true);
        output.Object(object);
        return;
    }
    const QString unit = UnitText(info).isEmpty() ? QString() : QLatin1Char(' ') + UnitText(info);
    // A lost answer settled by reading back is said so: the unit took the
    // write, but the line to it is not sound.
    const QString verified = report.readBack ? QStringLiteral(", verified by read-back") : QStringLiteral(", verified");
    const QString outcome = report.verified ? verified : QStringLiteral(", not verified");
    const QString name = QString::fromLatin1(info.name);
    // No channels means a single setting. Its line also says where the unit was verified, which
    // matters when the write changed the station or the line itself.
    if (report.channels.empty()) {
        output.Line(QStringLiteral("%1: %2 -> %3%4%5%6")
                        .arg(name, ValueText(info, report.before), ValueText(info, report.after), unit, outcome,
                             report.verified ? QStringLiteral(" at ") + where : QString()));
        return;
    }
    // The texts cover the whole block, with channel 1 at index 0, so channel 3 is at index 2. Only
    // the channels in the report are printed.
    const QStringList before = ValueTexts(info, report.before);
    const QStringList after = ValueTexts(info, report.after);
    for (const int channel : report.channels) {
        const auto i = static_cast<qsizetype>(channel - 1);
        output.Line(QStringLiteral("%1 CH%2: %3 -> %4%5%6").arg(name).arg(channel).arg(before[i], after[i], unit, outcome));
    }
}

ExitCode RunWrite(Session& session, Output& output, const PreparedWrite& write)
{
    // The same two blocks that PrepareWrite fills with channels are chosen here; the lists must
    // agree, or a write would go out with the wrong half of PreparedWrite.
    const auto report = write.block == Block::Offsets || write.block == Block::BValues
        ? WriteChannels(session, write.block, write.channels, write.verify)
        : WriteSetting(session, write.block, write.code, write.verify);
    if (!report) {
        output.Error(report.Error().message);
        return report.Error().code;
    }
    // Station and line are read after the write has returned, so they are the session's present
    // ones and not those it started with.
    ShowWrite(output, *report,
              QStringLiteral("station %1, %2").arg(session.Unit().Station()).arg(session.LineMode().Text()));
    return ExitCode::Done;
}
