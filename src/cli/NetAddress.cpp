/*
 * Splits a gateway address from --port into framing, host and port, or returns a usage failure
 * naming the first thing wrong. The scheme sets the framing, then bracketed IPv6 and plain hosts
 * are split separately, and both meet again for the checks of host and port.
 */
#include "cli/NetAddress.h"

#include <QHostAddress>

namespace {

constexpr std::uint16_t kModbusTcpPort = 502;

const QString kModbusTcpScheme = QStringLiteral("tcp://");
const QString kRtuOverTcpScheme = QStringLiteral("rtu+tcp://");

Failure Refused(const QString& text, const QString& why)
{
    // The two-argument arg() fills both places in one pass, so a "%2" typed by the user is left as
    // it is.
    return Failure {ExitCode::Usage,
                    QStringLiteral("--port %1: %2 (expected tcp://HOST[:PORT] or rtu+tcp://HOST:PORT)").arg(text, why)};
}

} // namespace

bool IsNetworkPort(const QString& text)
{
    return text.startsWith(kModbusTcpScheme, Qt::CaseInsensitive) || text.startsWith(kRtuOverTcpScheme, Qt::CaseInsensitive);
}

Result<NetAddress> ParseNetAddress(const QString& text)
{
    NetAddress address;
    QString rest;
    if (text.startsWith(kModbusTcpScheme, Qt::CaseInsensitive)) {
        rest = text.mid(kModbusTcpScheme.size());
    } else if (text.startsWith(kRtuOverTcpScheme, Qt::CaseInsensitive)) {
        address.framing = NetAddress::Framing::RtuOverTcp;
        rest = text.mid(kRtuOverTcpScheme.size());
    } else {
        return Refused(text, QStringLiteral("not a network address"));
    }

    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const auto close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Refused(text, QStringLiteral("an IPv6 address without its closing ]"));
        // "[::1]:1502" has its bracket at index 4: the host is "::1", the rest ":1502" and the
        // port text "1502". With nothing after the bracket the port text stays empty.
        address.host = rest.mid(1, close - 1);
        if (QHostAddress(address.host).protocol() != QAbstractSocket::IPv6Protocol)
            return Refused(text, QStringLiteral("%1 is not an IPv6 address").arg(address.host));
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return Refused(text, QStringLiteral("%1 after the address").arg(after));
        if (after == QStringLiteral(":"))
            return Refused(text, QStringLiteral("no port after the colon"));
        portText = after.mid(1);
    } else {
        // A second colon means an IPv6 address without brackets, where host and port cannot be
        // told apart.
        const auto colon = rest.indexOf(QLatin1Char(':'));
        if (colon >= 0 && rest.indexOf(QLatin1Char(':'), colon + 1) >= 0)
            return Refused(text, QStringLiteral("put an IPv6 address in brackets, as [::1]"));
        address.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return Refused(text, QStringLiteral("no port after the colon"));
        }
    }
    if (address.host.isEmpty())
        return Refused(text, QStringLiteral("no host"));
    if (address.host.contains(QLatin1Char('/')) || portText.contains(QLatin1Char('/')))
        return Refused(text, QStringLiteral("a gateway address has no path"));

    // Empty here means no colon was given, since a colon with nothing after it was refused above.
    if (portText.isEmpty()) {
        if (address.framing == NetAddress::Framing::RtuOverTcp)
            return Refused(text, QStringLiteral("a serial server's port must be given"));
        address.port = kModbusTcpPort;
        return address;
    }
    // Five digits at most keep toInt() from overflowing; 99999 still fits and fails the range
    // check.
    bool digits = !portText.isEmpty() && portText.size() <= 5;
    // isDigit() also accepts digits of other scripts, so the code is held to ASCII.
    for (const QChar c : portText)
        digits = digits && c.isDigit() && c.unicode() < 0x80;
    // Text that is not a number becomes 0 and is refused by the same range check as 70000.
    const int port = digits ? portText.toInt() : 0;
    if (port < 1 || port > 65535)
        return Refused(text, QStringLiteral("port %1 is not from 1 to 65535").arg(portText));
    address.port = static_cast<std::uint16_t>(port);
    return address;
}
