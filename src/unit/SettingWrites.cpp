#include "unit/SettingWrites.h"

#include "device/ValueFormat.h"

#include <QStringList>

namespace {

// Where a unit can be reached: its station and the line mode it listens at.
struct Place {
    std::uint8_t station = 1;
    LineSettings line;

    friend bool operator==(const Place&, const Place&) = default;

    QString Text() const { return QStringLiteral("station %1 at %2").arg(station).arg(line.Text()); }
};

Place Moved(Block block, std::uint16_t code, Place place)
{
    if (block == Block::Station)
        place.station = static_cast<std::uint8_t>(code);
    place.line = LineAfterWrite(block, code, place.line);
    return place;
}

std::optional<Failure> GoTo(Session& session, const Place& place)
{
    session.Unit().SetStation(place.station);
    if (place.line == session.LineMode())
        return std::nullopt;
    return session.SetLine(place.line);
}

QString Name(const RegisterBlock& info)
{
    return QString::fromLatin1(info.name);
}

QString WordText(const RegisterBlock& info, std::uint16_t word)
{
    const std::uint16_t words[] = {word};
    return ValueText(info, words);
}

// Adjacent channels, so that each run goes out as one request.
std::vector<std::vector<int>> ChannelRuns(const ChannelWords& words)
{
    std::vector<std::vector<int>> runs;
    for (const auto& [channel, word] : words) {
        if (runs.empty() || runs.back().back() + 1 != channel)
            runs.emplace_back();
        runs.back().push_back(channel);
    }
    return runs;
}

QString RunText(const std::vector<int>& run)
{
    if (run.size() == 1)
        return QStringLiteral("CH%1").arg(run.front());
    return QStringLiteral("CH%1-CH%2").arg(run.front()).arg(run.back());
}

} // namespace

Result<WriteReport> WriteChannels(Session& session, Block block, const ChannelWords& words, bool verify)
{
    UnitLink& unit = session.Unit();
    const RegisterBlock& info = BlockInfo(block);
    const auto before = unit.Read(info.address, info.RegisterCount(), QStringLiteral("read ") + Name(info));
    if (!before)
        return before.Error();

    WriteReport report {block, *before, *before, {}, false};
    for (const std::vector<int>& run : ChannelRuns(words)) {
        std::vector<std::uint16_t> values;
        for (const int channel : run) {
            values.push_back(words.at(channel));
            report.after[static_cast<std::size_t>(channel - 1)] = words.at(channel);
            report.channels.push_back(channel);
        }
        const auto address = static_cast<std::uint16_t>(info.address + run.front() - 1);
        const auto settled = unit.Write(address, values, QStringLiteral("write %1 %2").arg(Name(info), RunText(run)),
                                        [&info](std::uint16_t word) { return WordText(info, word); });
        if (!settled)
            return settled.Error();
        report.readBack = report.readBack || *settled == UnitLink::Settled::ByReadBack;
    }
    if (!verify)
        return report;

    const auto back = unit.Read(info.address, info.RegisterCount(), QStringLiteral("read back ") + Name(info));
    if (!back)
        return back.Error();
    QStringList mismatches;
    for (const auto& [channel, word] : words) {
        const std::uint16_t held = (*back)[static_cast<std::size_t>(channel - 1)];
        if (held != word) {
            mismatches << QStringLiteral("CH%1 written %2, holds %3")
                              .arg(channel)
                              .arg(WordText(info, word), WordText(info, held));
        }
    }
    if (!mismatches.isEmpty()) {
        return Failure {ExitCode::NotVerified, QStringLiteral("%1%2 did not verify: %3")
                                                   .arg(unit.Where(), Name(info), mismatches.join(QStringLiteral("; ")))};
    }
    report.after = *back;
    report.verified = true;
    return report;
}

Result<WriteReport> WriteSetting(Session& session, Block block, std::uint16_t code, bool verify)
{
    UnitLink& unit = session.Unit();
    const RegisterBlock& info = BlockInfo(block);
    // Refused before anything is sent, the read of the old value included.
    const Place from {unit.Station(), session.LineMode()};
    const Place to = Moved(block, code, from);
    if (verify && to.line != from.line && !session.CanSetLine(to.line)) {
        return Failure {ExitCode::Usage,
                        QStringLiteral("%1%2 %3: the PC side cannot be set to %4, so the unit could not be followed "
                                       "there; nothing was sent (--no-verify writes it all the same)")
                            .arg(unit.Where(), Name(info), WordText(info, code), to.line.Text())};
    }
    const auto before = unit.Read(info.address, 1, QStringLiteral("read ") + Name(info));
    if (!before)
        return before.Error();

    // A lost reply does not mean the write was lost: look for the unit where
    // it should have gone before giving up.
    const auto writeFailure = unit.WriteOnce(info.address, std::vector<std::uint16_t> {code},
                                         QStringLiteral("write %1 %2").arg(Name(info), WordText(info, code)));
    if (writeFailure && (writeFailure->code != ExitCode::NoReply || !verify))
        return *writeFailure;

    WriteReport report {block, *before, {code}, {}, false};
    if (!verify) {
        if (to.line == from.line || session.CanSetLine(to.line))
            GoTo(session, to);
        return report;
    }
    if (auto failure = GoTo(session, to))
        return *failure;
    const auto back = unit.Read(info.address, 1, QStringLiteral("read back ") + Name(info));
    if (back && back->front() == code) {
        report.after = *back;
        report.verified = true;
        report.readBack = writeFailure.has_value();
        return report;
    }
    if (back) {
        return Failure {ExitCode::NotVerified, QStringLiteral("%1%2 did not verify: written %3, holds %4")
                                                   .arg(unit.Where(), Name(info), WordText(info, code),
                                                        WordText(info, back->front()))};
    }
    if (back.Error().code != ExitCode::NoReply || to == from)
        return writeFailure.value_or(back.Error());

    // Not where it should be now: still where it was?
    if (auto failure = GoTo(session, from))
        return *failure;
    const auto still = unit.Read(info.address, 1, QStringLiteral("read ") + Name(info));
    if (still) {
        return Failure {ExitCode::NotVerified,
                        QStringLiteral("%1%2 %3 did not take: the unit still answers at %4 and reads back %2 %5 there "
                                       "(nothing answered at %6)")
                            .arg(unit.Where(), Name(info), WordText(info, code), from.Text(),
                                 WordText(info, still->front()), to.Text())};
    }
    return writeFailure.value_or(back.Error());
}

LineSettings LineAfterWrite(Block block, std::uint16_t code, LineSettings line)
{
    switch (block) {
    case Block::BaudCode: line.baud = BaudOfCode(code).value_or(line.baud); break;
    case Block::ParityCode: line.parity = ParityOfCode(code).value_or(line.parity); break;
    case Block::StopBitsCode: line.stopBits = StopBitsOfCode(code).value_or(line.stopBits); break;
    default: break;
    }
    return line;
}
