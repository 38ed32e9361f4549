/*
 * Measures the chosen channels against known temperatures, works out new offsets, writes them and
 * measures again. PrepareCalibrate turns the typed text into CalibrateOptions without touching the
 * unit; RunCalibrate then does the work through the session. The order there matters: the offsets
 * are read before the samples, because calib::Trim needs the offsets that were in force while the
 * samples were taken. TakeSamples serves both rounds of readings. The same trims are shown either
 * as tables along the way or as one JSON object at the end.
 */
#include "cli/CalibrateCommand.h"

#include "files/BoundedInput.h"
#include "unit/SettingWrites.h"

#include <QJsonArray>

#include <cmath>

namespace {

using calib::HundredthsText;

// 64 * 1024 = 65536, the limit handed to ReadBoundedInput; ample for eight CH=°C lines with
// comments between them.
constexpr qint64 kMostReferenceFile = qint64{64} * 1024;
// The parser checks the sample count and the interval against these two limits, and
// PrepareCalibrate does not check them again.
constexpr int kMostSamples = 10000;
constexpr double kLongestInterval = 3600.0;

// Shown below the options by calibrate --help. The codes repeat what RunCalibrate returns and what
// the failures carry, so a change there needs one here.
constexpr const char* kCalibrateHelp = R"(Put the chosen channels at one known temperature (a bath or a block) with --reference,
or give each its own with --reference-file (lines CH=°C, # starts a comment). The fine
(0.01 °C) temperatures are read --samples times, --interval seconds apart. A channel's
spread is its highest reading less its lowest; past --max-spread it is not settled and
is left as it is, as is a channel that reads in error. The unit adds its offset to
what it measures, so the new offset is the old one plus (reference - mean), rounded to
0.01 °C with ties to even as write offset rounds. The new offsets are written and read
back, then the readings are taken again and each residual (mean - reference) shown.
--dry-run shows the same table and writes nothing.

Exit codes of calibrate:
  0  every chosen channel trimmed (with --dry-run: could be)
  1  usage: the command line or the reference file makes no sense; nothing was sent
  2  no reply within the time-out and retries; nothing was written if it came before the write
  3  the unit answered with an exception (its code in the message)
  4  the offsets did not verify: read back, the unit holds another value
  5  the port cannot be opened (with the cause), or went away
  8  a channel was not settled, read in error, or its offset would not fit
     (-327.68 to 327.67 °C): it was left as it was, the others were written)";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The Failure converts to Result<CalibrateOptions>, so PrepareCalibrate can return it directly;
// the prefix names the command in the message.
Failure Usage(const QString& message)
{
    return {ExitCode::Usage, QStringLiteral("calibrate: ") + message};
}

// Ten-thousandths of a degree as text: at least two places, no trailing zeros past them.
QString Celsius(calib::TenThousandths value)
{
    // Starts from four places and drops zeros while more than two places remain: 250000 gives
    // "25.0000" and ends as "25.00", 250250 gives "25.0250" and ends as "25.025".
    QString text = QString::number(static_cast<double>(value) / 10000.0, 'f', calib::kReferenceDecimals);
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text;
}

// The word is used in the table and in the JSON status alike, so rewording one changes what
// scripts read.
QString StatusText(const calib::ChannelTrim& trim)
{
    // There is no default case, which lets the compiler warn when a Verdict is added without a
    // word for it.
    switch (trim.verdict) {
    case calib::Verdict::Trimmed: return trim.Changes() ? QStringLiteral("trimmed") : QStringLiteral("unchanged");
    case calib::Verdict::InError: return QStringLiteral("in error");
    case calib::Verdict::NotSettled: return QStringLiteral("not settled");
    case calib::Verdict::OutOfRange: return QStringLiteral("out of range");
    }
    // Reached only by a value outside the enumeration; each verdict returns above.
    return {};
}

// The fine block count times, on a cadence from the first read.
Result<std::vector<calib::Sample>> TakeSamples(UnitLink& unit, const Clock& clock, const PauseUntil& pause,
                                               const CalibrateOptions& options, TimePoint start)
{
    const RegisterBlock& info = BlockInfo(Block::FineTemperatures);
    std::vector<calib::Sample> samples;
    for (int k = 0; k < options.samples; ++k) {
        // Each due time is counted from start, not from the previous read, so the time a read
        // takes does not add up: with an interval of 1 s the fourth sample is due at start + 3 s
        // however long the first three took.
        const TimePoint due = start + k * options.interval;
        // A read that overran its slot makes the next one follow at once, without a pause. With
        // start at the present moment the first read does not wait either.
        if (clock.Now() < due)
            pause(due);
        const auto words = unit.Read(info.address, info.RegisterCount(),
                                     QStringLiteral("read fine-temperatures (sample %1 of %2)").arg(k + 1).arg(options.samples));
        // One failed read ends the round and drops the samples taken so far, so a caller never
        // trims on fewer readings than were asked for.
        if (!words)
            return words.Error();
        calib::Sample sample {};
        // The smaller of the two sizes bounds the copy, so neither the reply nor the fixed-size
        // sample is overrun.
        std::copy_n(words->begin(), std::min(words->size(), sample.size()), sample.begin());
        samples.push_back(sample);
    }
    return samples;
}

// Prints the trims before anything is written, so the user has the old offsets on screen even if
// the write fails.
void ShowTrims(Output& output, const std::vector<calib::ChannelTrim>& trims)
{
    Table table;
    table.Add({QStringLiteral("channel"), QStringLiteral("reference °C"), QStringLiteral("mean °C"),
               QStringLiteral("spread °C"), QStringLiteral("offset °C"), QStringLiteral("new °C")});
    for (const calib::ChannelTrim& trim : trims) {
        const calib::ChannelReadings& r = trim.readings;
        // The mean gets three places because it can fall between hundredths: ten readings that sum
        // to 25003 hundredths average 25.003 °C. The spread is a difference of whole hundredths,
        // so two places show it exactly. A refused channel shows "-" as its new offset, since
        // newOffset then merely repeats the old one.
        table.Add({QStringLiteral("CH%1").arg(trim.channel), Celsius(trim.reference),
                   r.inError ? QStringLiteral("error") : QString::number(r.Mean(), 'f', 3),
                   r.inError ? QStringLiteral("-") : QString::number(r.Spread(), 'f', 2),
                   HundredthsText(trim.oldOffset),
                   trim.verdict == calib::Verdict::Trimmed ? HundredthsText(trim.newOffset) : QStringLiteral("-")});
    }
    // The verdict in words after the numbers, left as words read.
    const QStringList lines = table.Lines();
    // The first line is the header, so the row of trims[i] is lines[i + 1]; the loop relies on one
    // line per added row.
    output.Line(lines.front());
    for (std::size_t i = 0; i < trims.size(); ++i)
        output.Line(lines[static_cast<qsizetype>(i) + 1] + QStringLiteral("  ") + StatusText(trims[i]));
}

// nullopt means that a reading was in error, which leaves no mean to compare with the reference.
QString ResidualText(const std::optional<double>& residual)
{
    return residual ? QString::number(*residual, 'f', 3) : QStringLiteral("error");
}

// Lists refused channels too: their offsets stayed as they were, and the residual shows how far
// off they still read.
void ShowResiduals(Output& output, const std::vector<calib::ChannelTrim>& trims,
                   const std::vector<calib::Sample>& after)
{
    Table table;
    table.Add({QStringLiteral("channel"), QStringLiteral("mean after °C"), QStringLiteral("residual °C")});
    for (const calib::ChannelTrim& trim : trims) {
        const calib::ChannelReadings r = calib::ReadingsOf(after, trim.channel);
        table.Add({QStringLiteral("CH%1").arg(trim.channel),
                   r.inError ? QStringLiteral("error") : QString::number(r.Mean(), 'f', 3),
                   ResidualText(calib::Residual(after, trim.channel, trim.reference))});
    }
    for (const QString& line : table.Lines())
        output.Line(line);
}

// Keeps binary noise out of the JSON numbers. With 4 decimals 0.01237 becomes 123.7, rounds to 124
// and is returned as 0.0124; halves go away from zero, unlike the offsets' ties to even.
QJsonValue Rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonObject TrimJson(const calib::ChannelTrim& trim, const std::vector<calib::Sample>& after)
{
    const calib::ChannelReadings& r = trim.readings;
    QJsonObject object;
    object.insert(QStringLiteral("channel"), trim.channel);
    object.insert(QStringLiteral("reference"), static_cast<double>(trim.reference) / 10000.0);
    // An error gives null and not a number, so a reader of the JSON cannot take it for a
    // temperature.
    object.insert(QStringLiteral("mean"), r.inError ? QJsonValue() : Rounded(r.Mean(), 4));
    object.insert(QStringLiteral("spread"), r.inError ? QJsonValue() : Rounded(r.Spread(), 2));
    object.insert(QStringLiteral("offset"), trim.oldOffset / 100.0);
    object.insert(QStringLiteral("new_offset"),
                  trim.verdict == calib::Verdict::Trimmed ? QJsonValue(trim.newOffset / 100.0) : QJsonValue());
    object.insert(QStringLiteral("status"), StatusText(trim));
    // An empty after means that no second round was taken; the residual key is then absent.
    // Present but null, it means that a reading of the second round was in error.
    if (!after.empty()) {
        const auto residual = calib::Residual(after, trim.channel, trim.reference);
        object.insert(QStringLiteral("residual"), residual ? Rounded(*residual, 4) : QJsonValue());
    }
    return object;
}

// Called once per run, with an empty after and written false when nothing was written.
void ShowJson(Output& output, const std::vector<calib::ChannelTrim>& trims, const std::vector<calib::Sample>& after,
              bool written)
{
    QJsonArray channels;
    for (const calib::ChannelTrim& trim : trims)
        channels.append(TrimJson(trim, after));
    QJsonObject object;
    object.insert(QStringLiteral("calibration"), channels);
    object.insert(QStringLiteral("written"), written);
    output.Object(object);
}

} // namespace

// The options are bound to the fields of a by reference, so a must outlive the parsing. The
// defaults shown in the help are the values the fields hold now.
CLI::App* AddCalibrateCommand(CLI::App& app, CalibrateArguments& a)
{
    auto* calibrate = app.add_subcommand("calibrate", "trim the offsets so that each channel reads a known temperature");
    calibrate->add_option("--reference", a.reference, "the temperature every chosen channel is at, °C");
    calibrate->add_option("--reference-file", a.referenceFile, "a file of one reference per channel: CH=°C lines");
    calibrate->add_option("--channels", a.channels, "the channels: 1-8, 1,3,5 (default: 1-8, or the file's)");
    calibrate->add_option("--samples", a.samples, "readings per channel")
        ->capture_default_str()
        ->check(CLI::Range(1, kMostSamples));
    calibrate->add_option("--interval", a.interval, "seconds between readings")
        ->capture_default_str()
        ->check(CLI::Range(0.0, kLongestInterval));
    // Kept as text, like --reference, so that ParseCelsius takes the typed digits exactly instead
    // of through a double.
    calibrate->add_option("--max-spread", a.maxSpread, "the widest spread (highest less lowest reading) taken as settled, °C")
        ->capture_default_str();
    calibrate->add_flag("--dry-run", a.dryRun, "show the new offsets, write nothing");
    calibrate->footer(kCalibrateHelp);
    calibrate->fallthrough();
    return calibrate;
}

Result<CalibrateOptions> PrepareCalibrate(const CalibrateArguments& a)
{
    CalibrateOptions options;
    options.samples = a.samples;
    // Rounded to whole milliseconds: 0.25 s becomes 250 ms. An interval of 0 is allowed and makes
    // the reads follow each other directly.
    options.interval = std::chrono::milliseconds(std::llround(a.interval * 1000.0));
    options.dryRun = a.dryRun;
    // ParseCelsius accepts negative temperatures, which a spread, highest less lowest, cannot be.
    // A limit of 0 takes only identical readings as settled.
    const auto maxSpread = calib::ParseCelsius(Q(a.maxSpread));
    if (!maxSpread || *maxSpread < 0)
        return Usage(QStringLiteral("--max-spread %1: must be °C, 0 or more").arg(Q(a.maxSpread)));
    options.settings.maxSpread = *maxSpread;

    // The two are equal when both are given or neither is; each case is refused.
    if (a.reference.empty() == a.referenceFile.empty())
        return Usage(QStringLiteral("give --reference or --reference-file, one of them"));
    std::map<int, calib::TenThousandths> given;
    if (!a.referenceFile.empty()) {
        const BoundedInput input = ReadBoundedInput(Q(a.referenceFile), kMostReferenceFile);
        if (!input.bytes)
            return Usage(input.error);
        // The parser's error names the line in the text, and the file's name is put in front of it
        // here.
        const calib::ReferenceFile file = calib::ParseReferenceFile(QString::fromUtf8(*input.bytes));
        if (!file.error.isEmpty())
            return Usage(QStringLiteral("%1: %2").arg(Q(a.referenceFile), file.error));
        given = file.references;
    }
    std::vector<int> channels;
    // An explicit --channels decides, also with a file. Without it, --reference means channels 1
    // to 8 and a file means the channels it lists.
    if (!a.channels.empty() || a.referenceFile.empty()) {
        const auto list = calib::ParseChannelList(a.channels.empty() ? QStringLiteral("1-8") : Q(a.channels));
        if (!list)
            return Usage(QStringLiteral("--channels %1: expected 1-8, 3 or 1,3,5-7").arg(Q(a.channels)));
        channels = *list;
    } else {
        for (const auto& [channel, reference] : given)
            channels.push_back(channel);
    }
    // From here on an empty reference can only mean that a file was given: text that did not parse
    // is refused next.
    const auto reference = a.reference.empty() ? std::nullopt : calib::ParseCelsius(Q(a.reference));
    if (!a.reference.empty() && !reference)
        return Usage(QStringLiteral("--reference %1: must be °C, e.g. 25.00").arg(Q(a.reference)));
    // A file may list more channels than were chosen, and the extra ones are ignored; a chosen
    // channel that the file lacks is an error, so no channel is silently skipped.
    for (const int channel : channels) {
        if (reference) {
            options.settings.references[channel] = *reference;
        } else if (const auto found = given.find(channel); found != given.end()) {
            options.settings.references[channel] = found->second;
        } else {
            return Usage(QStringLiteral("%1 gives no reference for CH%2").arg(Q(a.referenceFile)).arg(channel));
        }
    }
    return options;
}

ExitCode RunCalibrate(Session& session, Output& output, const Clock& clock, const PauseUntil& pause,
                      const CalibrateOptions& options)
{
    UnitLink& unit = session.Unit();
    const RegisterBlock& offsetsInfo = BlockInfo(Block::Offsets);
    // Passes the failure's own code on as the exit code and adds to the message what had been
    // written by then.
    const auto stopped = [&output](const Failure& failure, const QString& what) {
        output.Error(failure.message + what);
        return failure.code;
    };
    // Read before the samples, because the readings already contain these offsets and the new ones
    // are computed from them.
    const auto offsets = unit.Read(offsetsInfo.address, offsetsInfo.RegisterCount(), QStringLiteral("read offsets"));
    if (!offsets)
        return stopped(offsets.Error(), QStringLiteral("; nothing was written"));
    const auto before = TakeSamples(unit, clock, pause, options, clock.Now());
    if (!before)
        return stopped(before.Error(), QStringLiteral("; nothing was written"));

    const std::vector<calib::ChannelTrim> trims = calib::Trim(*before, *offsets, options.settings);
    // Remembered for the exit code: a refused channel does not keep the others from being written.
    const bool refused = std::any_of(trims.begin(), trims.end(),
                                     [](const calib::ChannelTrim& trim) { return trim.verdict != calib::Verdict::Trimmed; });
    if (!output.Json())
        ShowTrims(output, trims);
    // Holds just the offsets that change, keyed by channel. The cast keeps the bits of a negative
    // offset: -1 hundredth goes out as 65535.
    ChannelWords words;
    for (const calib::ChannelTrim& trim : trims) {
        if (trim.Changes())
            words[trim.channel] = static_cast<std::uint16_t>(trim.newOffset);
    }
    // Without a write the readings would not change, so the second round is skipped. The exit code
    // still reports refused channels, also in a dry run.
    if (options.dryRun || words.empty()) {
        if (output.Json())
            ShowJson(output, trims, {}, false);
        else
            output.Line(options.dryRun ? QStringLiteral("dry run: nothing written") : QStringLiteral("nothing to write"));
        return refused ? ExitCode::ChannelsRefused : ExitCode::Done;
    }

    const auto written = WriteChannels(session, Block::Offsets, words, true);
    // No claim about what was written is added here, since the failure came from the write itself.
    if (!written)
        return stopped(written.Error(), QString());
    if (!output.Json())
        output.Line(QStringLiteral("offsets written, verified%1")
                        .arg(written->readBack ? QStringLiteral(" by read-back") : QString()));
    // The unit takes the new offset into its next measurement: the first
    // reading after it comes an interval on.
    const auto after = TakeSamples(unit, clock, pause, options, clock.Now() + options.interval);
    if (!after)
        return stopped(after.Error(), QStringLiteral("; the offsets were written and verified"));
    // In JSON mode nothing was printed until now, so that the run gives a single object with the
    // trims and their residuals.
    if (output.Json())
        ShowJson(output, trims, *after, true);
    else
        ShowResiduals(output, trims, *after);
    return refused ? ExitCode::ChannelsRefused : ExitCode::Done;
}
