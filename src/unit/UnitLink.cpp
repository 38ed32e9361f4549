/*
 * Sends single reads and writes to one station through the master and turns whatever went wrong
 * into a Failure with a readable message. Read and WriteOnce build a request, let the master carry
 * it out and pass an unanswered exchange to FailureOf. That joins Head, which names the port,
 * station and request bytes, with Reason, which explains the exchange. Both ask the line about its
 * last write, so a failure must be built before anything else is sent.
 */
#include "unit/UnitLink.h"

#include "device/Requests.h"
#include "protocol/FrameCodec.h"
#include "protocol/ReplyFields.h"
#include "unit/VerifiedWrite.h"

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

UnitLink::UnitLink(RtuMaster& master, const Line& line, QString portLabel, std::uint8_t station)
    : m_master(master)
    , m_line(line)
    , m_portLabel(std::move(portLabel))
    , m_station(station)
{
}

QString ExceptionReason(std::uint8_t code)
{
    const auto name = ExceptionName(code);
    const QString meaning = name.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromLatin1(name));
    // Two upper-case hex digits: code 2 reads "exception 02", code 11 "exception 0B". A code
    // without a name gets no brackets after it.
    const QString digits = QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("exception %1%2").arg(digits, meaning);
}

QString UnitLink::Where() const
{
    return QStringLiteral("%1 station %2: ").arg(m_portLabel).arg(m_station);
}

Result<std::vector<std::uint16_t>> UnitLink::Read(std::uint16_t address, std::uint16_t count, const QString& what)
{
    const ByteFrame request = ReadRequest(m_station, address, count);
    const Exchange exchange = m_master.Transact(request);
    if (!exchange.Answered())
        return FailureOf(exchange, request, what);
    // The answer was taken at its full length: every word is there.
    return ReplyWords(exchange.reply, count).value_or(std::vector<std::uint16_t>(count, 0));
}

std::optional<Failure> UnitLink::WriteOnce(std::uint16_t address, std::span<const std::uint16_t> values, const QString& what)
{
    const ByteFrame request = WriteRequest(m_station, address, values);
    const Exchange exchange = m_master.Transact(request);
    if (!exchange.Answered())
        return FailureOf(exchange, request, what);
    return std::nullopt;
}

QString UnitLink::Head(const QString& what, const ByteFrame& request) const
{
    // Shows the frame as the line sent it, which need not equal the one asked for; the request
    // stands in when the line has none to give.
    return QStringLiteral("%1%2 [%3]: ").arg(Where(), what, Hex(m_line.LastSentAsItWent().value_or(request)));
}

Failure UnitLink::FailureOf(const Exchange& exchange, const ByteFrame& request, const QString& what) const
{
    const QString head = Head(what, request);
    switch (exchange.status) {
    case ExchangeStatus::Exception: return {ExitCode::Exception, head + Reason(exchange)};
    case ExchangeStatus::LineFailed: return {ExitCode::PortFailed, head + Reason(exchange)};
    // Silence, a lone copy of the request and a bad reply share this code. WriteSetting relies on
    // it: NoReply means the write may still have taken, so it goes on to read back.
    default: return {ExitCode::NoReply, head + Reason(exchange)};
    }
}

QString UnitLink::Reason(const Exchange& exchange) const
{
    const auto timeout = m_master.Options().timeout.count();
    switch (exchange.status) {
    case ExchangeStatus::Answer:
        break;
    case ExchangeStatus::Exception:
        return ExceptionReason(exchange.exceptionCode);
    case ExchangeStatus::CopyOnly:
        return QStringLiteral("only one copy of the request came back within %1 ms: the answer could not be told from "
                              "the adapter's echo")
            .arg(timeout);
    case ExchangeStatus::NoReply: {
        // Bytes came all the same, which the line dropped as no answer.
        const QString dropped = m_line.DroppedForLastWrite();
        // Dropped bytes say more than the fault does, so they come before the notes on a late
        // answer or an echo.
        if (!dropped.isEmpty()) {
            // The two texts go in with one arg() call, so a % sign inside the dropped text is not
            // taken for a place to fill.
            return QStringLiteral("no valid reply within %1 ms (%2), last: %3")
                .arg(timeout)
                .arg(Attempts(exchange.attempts), dropped);
        }
        const QString echoNote = exchange.fault == ReplyFault::Late
                                     ? QStringLiteral(", an answer came later than that and was not taken")
                               : exchange.fault == ReplyFault::EchoOnly ? QStringLiteral(", only the echo came back")
                                                                        : QString();
        return QStringLiteral("no reply within %1 ms (%2%3)").arg(timeout).arg(Attempts(exchange.attempts), echoNote);
    }
    case ExchangeStatus::BadReply:
        return QStringLiteral("no valid reply within %1 ms (%2), last: %3 [%4]")
            .arg(timeout)
            .arg(Attempts(exchange.attempts))
            .arg(QString::fromLatin1(ReplyFaultName(exchange.fault)), Hex(exchange.reply));
    case ExchangeStatus::LineFailed:
        return QStringLiteral("the port failed: %1").arg(exchange.lineError);
    }
    // Answer ends up here; the callers ask for a failure only when the exchange was not answered.
    return QStringLiteral("no reply");
}
