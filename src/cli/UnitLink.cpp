/*
 * Turns register reads and writes for one station into exchanges on a shared master, and turns
 * whatever goes wrong into a single message with an exit code. Read and Write build the request,
 * run it and return at once when it was answered. Otherwise both hand the exchange to FailureOf,
 * which needs the request as well because the message quotes its bytes. The master is held by
 * reference and must outlive the link.
 */
#include "cli/UnitLink.h"

#include "device/Requests.h"
#include "protocol/FrameCodec.h"
#include "protocol/ReplyFields.h"

#include <utility>

namespace {

QString Hex(const ByteFrame& frame)
{
    return QString::fromStdString(BytesToHexText(frame));
}

QString Attempts(int attempts)
{
    return attempts == 1 ? QStringLiteral("1 attempt") : QStringLiteral("%1 attempts").arg(attempts);
}

} // namespace

UnitLink::UnitLink(RtuMaster& master, QString portLabel, std::uint8_t station)
    : m_master(master)
    , m_portLabel(std::move(portLabel))
    , m_station(station)
{
}

// Ends in a colon and a blank, so a message can be appended directly.
QString UnitLink::Where() const
{
    return QStringLiteral("%1 station %2: ").arg(m_portLabel).arg(m_station);
}

// On success the result holds exactly count words, in register order.
Result<std::vector<std::uint16_t>> UnitLink::Read(std::uint16_t address, std::uint16_t count, const QString& what)
{
    const ByteFrame request = ReadRequest(m_station, address, count);
    const Exchange exchange = m_master.Transact(request);
    if (!exchange.Answered())
        return FailureOf(exchange, request, what);
    std::vector<std::uint16_t> words;
    words.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
        words.push_back(ReplyWord(exchange.reply, RegisterPos(k)).value_or(0)); // length already checked
    return words;
}

// The number of values picks the request: exactly one goes out as a single write, any other number
// as a multiple write. An empty result means the write was answered.
std::optional<Failure> UnitLink::Write(std::uint16_t address, std::span<const std::uint16_t> values, const QString& what)
{
    const ByteFrame request = values.size() == 1 ? WriteSingleRequest(m_station, address, values.front())
                                                 : WriteMultipleRequest(m_station, address, values);
    const Exchange exchange = m_master.Transact(request);
    if (!exchange.Answered())
        return FailureOf(exchange, request, what);
    return std::nullopt;
}

// Meant for an exchange that was not answered; an Answer would drop through to the plain "no
// reply" at the end.
Failure UnitLink::FailureOf(const Exchange& exchange, const ByteFrame& request, const QString& what) const
{
    // The head is joined on only after arg has filled each tail, so a percent sign in the port
    // label is not replaced.
    const QString head = QStringLiteral("%1%2 [%3]: ").arg(Where(), what, Hex(request));
    const auto timeout = m_master.Options().timeout.count();
    switch (exchange.status) {
    case ExchangeStatus::Answer:
        break;
    case ExchangeStatus::Exception: {
        // A code without a known name is shown as its two hex digits alone.
        const auto name = ExceptionName(exchange.exceptionCode);
        const QString meaning = name.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromLatin1(name));
        const QString code = QStringLiteral("%1").arg(exchange.exceptionCode, 2, 16, QLatin1Char('0')).toUpper();
        return {ExitCode::Exception, head + QStringLiteral("exception %1%2").arg(code, meaning)};
    }
    case ExchangeStatus::NoReply: {
        // An echo shows that the request was on the line though no unit replied, for example "(2
        // attempts, only the echo came back)".
        const QString echoNote
            = exchange.fault == ReplyFault::EchoOnly ? QStringLiteral(", only the echo came back") : QString();
        return {ExitCode::NoReply, head
                                       + QStringLiteral("no reply within %1 ms (%2%3)")
                                             .arg(timeout)
                                             .arg(Attempts(exchange.attempts), echoNote)};
    }
    // Shares the exit code of no reply, but the message adds the last fault and the bytes
    // received.
    case ExchangeStatus::BadReply:
        return {ExitCode::NoReply, head + QStringLiteral("no valid reply within %1 ms (%2), last: %3 [%4]")
                                              .arg(timeout)
                                              .arg(Attempts(exchange.attempts))
                                              .arg(QString::fromLatin1(ReplyFaultName(exchange.fault)), Hex(exchange.reply))};
    case ExchangeStatus::LineFailed:
        return {ExitCode::PortFailed, head + QStringLiteral("the port failed: %1").arg(exchange.lineError)};
    }
    return {ExitCode::NoReply, head + QStringLiteral("no reply")};
}
