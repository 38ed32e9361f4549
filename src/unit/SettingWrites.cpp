/*
 * Writes channel words or a line setting to a unit and finds out whether the write took.
 * WriteChannels carries requests and replies between a VerifiedWrite, which picks the next step,
 * and the master. WriteSetting has to follow the unit instead: a new station, baud, parity or
 * stop-bit code changes where it answers, so the read back goes to the new Place and, after
 * silence there, to the old one. Both work on the session's station and line mode, which stay
 * where the last move put them.
 */
#include "unit/SettingWrites.h"

#include "device/ValueFormat.h"
#include "unit/VerifiedWrite.h"

#include <QStringList>

#include <algorithm>
#include <span>

namespace {

// Where a unit can be reached: its station and the line mode it listens at.
struct Place {
    std::uint8_t station = 1;
    LineSettings line;

    friend bool operator==(const Place&, const Place&) = default;

    QString Text() const { return QStringLiteral("station %1 at %2").arg(station).arg(line.Text()); }
};

// Only the Station block changes the station, and LineAfterWrite leaves the mode alone for it, so
// one write changes one part of the place at most. Code 5 written to Station turns station 1 at
// some mode into station 5 at the same mode.
Place Moved(Block block, std::uint16_t code, Place place)
{
    if (block == Block::Station)
        place.station = static_cast<std::uint8_t>(code);
    place.line = LineAfterWrite(block, code, place.line);
    return place;
}

// The station only goes into later requests, while a new mode has to be set on the port and can
// fail. At an unchanged mode the port is left alone.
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

// A run is made of adjacent channels, so its two ends name it: {3} gives CH3, {3, 4, 5} gives
// CH3-CH5. It must hold at least one channel.
QString RunText(const std::vector<int>& run)
{
    if (run.size() == 1)
        return QStringLiteral("CH%1").arg(run.front());
    return QStringLiteral("CH%1-CH%2").arg(run.front()).arg(run.back());
}

QString WordsText(const RegisterBlock& info, std::span<const std::uint16_t> words)
{
    QStringList texts;
    for (const std::uint16_t word : words)
        texts << WordText(info, word);
    return texts.join(QStringLiteral(", "));
}

// How the request the write sends next is named in a message.
QString StepText(const VerifiedWrite& write, const RegisterBlock& info)
{
    switch (write.Step()) {
    case WriteStep::Before: return QStringLiteral("read ") + Name(info);
    case WriteStep::Run: return QStringLiteral("write %1 %2").arg(Name(info), RunText(write.Run()));
    case WriteStep::Settle: return QStringLiteral("read back");
    case WriteStep::ReadBack: return QStringLiteral("read back ") + Name(info);
    case WriteStep::Done: break;
    }
    return {};
}

WriteReply ReplyOf(const Exchange& exchange)
{
    switch (exchange.status) {
    case ExchangeStatus::Answer: return {WriteOutcome::Answer, exchange.reply, 0};
    case ExchangeStatus::Exception: return {WriteOutcome::Exception, {}, exchange.exceptionCode};
    case ExchangeStatus::LineFailed: return {WriteOutcome::LineFailed, {}, 0};
    // A lone copy of the request, silence and a spoilt frame have one thing in common: none tells
    // whether the unit acted on the request. All three become NoAnswer.
    case ExchangeStatus::CopyOnly:
    case ExchangeStatus::NoReply:
    case ExchangeStatus::BadReply: break;
    }
    return {WriteOutcome::NoAnswer, {}, 0};
}

// Why the write stopped, in the one line: a run whose answer was lost is
// named first, with what reading it back then found.
Failure StopFailure(const VerifiedWriteReport& report, const ChannelWords& words, const UnitLink& unit,
                    const RegisterBlock& info, const Failure& lastWrite, const Failure& lastStep)
{
    if (report.end == WriteEnd::Mismatch) {
        QStringList mismatches;
        for (const WordMismatch& m : report.mismatches) {
            mismatches << QStringLiteral("CH%1 written %2, holds %3")
                              .arg(m.channel)
                              .arg(WordText(info, m.written), WordText(info, m.held));
        }
        return {ExitCode::NotVerified, QStringLiteral("%1%2 did not verify: %3")
                                           .arg(unit.Where(), Name(info), mismatches.join(QStringLiteral("; ")))};
    }
    // Here the answer to the write was lost and the read back showed other words. The message
    // starts with the lost answer and then sets the words held against the words wanted, both in
    // the run's channel order.
    if (report.end == WriteEnd::NotTaken) {
        std::vector<std::uint16_t> values;
        for (const int channel : report.run)
            values.push_back(words.at(channel));
        return {ExitCode::NotVerified,
                lastWrite.message
                    + QStringLiteral("; read back, the unit holds %1, not %2: the write did not take (%3)")
                          .arg(WordsText(info, report.held), WordsText(info, values),
                               report.sends == 1 ? QStringLiteral("sent once")
                                                 : QStringLiteral("sent %1 times").arg(report.sends))};
    }
    // Outside the Settle step the last failure explains itself. In Settle it is the read after a
    // lost write that failed, so the write's failure has to come first.
    if (report.stoppedAt != WriteStep::Settle)
        return lastStep;
    QString why = lastStep.message;
    // Both messages begin with the port and station, so the second one drops them: "COM1 station
    // 1: write ...; then read back ...".
    if (why.startsWith(unit.Where()))
        why.remove(0, unit.Where().size());
    return {lastStep.code, lastWrite.message + QStringLiteral("; then %1").arg(why)};
}

} // namespace

Result<WriteReport> WriteChannels(Session& session, Block block, const ChannelWords& words, bool verify)
{
    UnitLink& unit = session.Unit();
    const RegisterBlock& info = BlockInfo(block);
    // Retries count the attempts after the first, hence the one added: 2 retries give 3, and a
    // negative number counts as 0 and gives 1.
    VerifiedWrite write(unit.Station(), block, words,
                        {verify, false, std::max(unit.Master().Options().retries, 0) + 1});
    // Had the moment each exchange fails, while the line still names the
    // request as it went.
    Failure lastWrite;
    Failure lastStep;
    while (const auto request = write.NextRequest()) {
        // Step and name are taken before Take, which may move the write on to its next step.
        const WriteStep step = write.Step();
        const QString what = StepText(write, info);
        const Exchange exchange = unit.Master().Transact(*request);
        if (!exchange.Answered()) {
            lastStep = unit.FailureOf(exchange, *request, what);
            // Later reads overwrite lastStep, so the failure of a run is kept apart for
            // StopFailure, which may need both.
            if (step == WriteStep::Run)
                lastWrite = lastStep;
        }
        write.Take(ReplyOf(exchange));
    }
    const VerifiedWriteReport& done = write.Report();
    if (done.end != WriteEnd::Written && done.end != WriteEnd::Verified)
        return StopFailure(done, words, unit, info, lastWrite, lastStep);
    return WriteReport {block, done.before, done.after, done.channels, done.end == WriteEnd::Verified, done.readBack};
}

Result<WriteReport> WriteSetting(Session& session, Block block, std::uint16_t code, bool verify)
{
    UnitLink& unit = session.Unit();
    const RegisterBlock& info = BlockInfo(block);
    // Refused before anything is sent, the read of the old value included.
    const Place from {unit.Station(), session.LineMode()};
    const Place to = Moved(block, code, from);
    // A station change keeps the line mode and needs no trial. Without verify the unit need not be
    // followed, so a mode the PC side cannot take does not stop the write.
    if (verify && to.line != from.line && !session.CanSetLine(to.line)) {
        return Failure {ExitCode::Usage,
                        QStringLiteral("%1%2 %3: the PC side cannot be set to %4, so the unit could not be followed "
                                       "there; nothing was sent (--no-verify writes it all the same)")
                            .arg(unit.Where(), Name(info), WordText(info, code), to.line.Text())};
    }
    // A unit that does not answer this read ends the call with nothing written.
    const auto before = unit.Read(info.address, 1, QStringLiteral("read ") + Name(info));
    if (!before)
        return before.Error();

    // A lost reply does not mean the write was lost: look for the unit where
    // it should have gone before giving up.
    const auto writeFailure = unit.WriteOnce(info.address, std::vector<std::uint16_t> {code},
                                         QStringLiteral("write %1 %2").arg(Name(info), WordText(info, code)));
    // NoReply leaves open whether the unit took the write, and only a read back can settle that.
    // An exception or a failed port ends it here, and without verify so does any failure.
    if (writeFailure && (writeFailure->code != ExitCode::NoReply || !verify))
        return *writeFailure;

    WriteReport report {block, *before, {code}, {}, false};
    if (!verify) {
        // The write was answered, so the session moves along for later requests. If the PC side
        // cannot take the new mode, station and mode both stay as they were.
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
        // True when the write's own answer was missing and this read alone showed that it took.
        report.readBack = writeFailure.has_value();
        return report;
    }
    // An answer with another word counts as a mismatch, whatever became of the write's reply.
    if (back) {
        return Failure {ExitCode::NotVerified, QStringLiteral("%1%2 did not verify: written %3, holds %4")
                                                   .arg(unit.Where(), Name(info), WordText(info, code),
                                                        WordText(info, back->front()))};
    }
    // The old place is worth a try only after silence, and only if it differs from the new one.
    // For a code the unit already had, or one outside the lists, both are the same and the read
    // would just be repeated. A failure of the write is reported ahead of that of the read.
    if (back.Error().code != ExitCode::NoReply || to == from)
        return writeFailure.value_or(back.Error());

    // Not where it should be now: still where it was?
    if (auto failure = GoTo(session, from))
        return *failure;
    const auto still = unit.Read(info.address, 1, QStringLiteral("read ") + Name(info));
    // Any answer here shows that the unit did not move, so the value it holds only goes into the
    // message.
    if (still) {
        return Failure {ExitCode::NotVerified,
                        QStringLiteral("%1%2 %3 did not take: the unit still answers at %4 and reads back %2 %5 there "
                                       "(nothing answered at %6)")
                            .arg(unit.Where(), Name(info), WordText(info, code), from.Text(),
                                 WordText(info, still->front()), to.Text())};
    }
    // Silence at both places leaves the outcome unknown. The session is back at the old place by
    // now.
    return writeFailure.value_or(back.Error());
}

LineSettings LineAfterWrite(Block block, std::uint16_t code, LineSettings line)
{
    switch (block) {
    // A code without a meaning keeps the current setting. Moved then returns the place it was
    // given, and WriteSetting reads back where it already is.
    case Block::BaudCode: line.baud = BaudOfCode(code).value_or(line.baud); break;
    case Block::ParityCode: line.parity = ParityOfCode(code).value_or(line.parity); break;
    case Block::StopBitsCode: line.stopBits = StopBitsOfCode(code).value_or(line.stopBits); break;
    default: break;
    }
    return line;
}
