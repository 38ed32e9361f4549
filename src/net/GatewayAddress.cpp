/*
 * Splits a gateway's text into framing, host and port, working from left to right. ReadNetAddress
 * takes the scheme off, ReadHost cuts the rest at the port's colon, and the port is then defaulted
 * or checked as a number. Each refusal goes through Refused, so `why` is written only on failure
 * and keeps its old text on success.
 */
#include "net/GatewayAddress.h"

#include <QHostAddress>

namespace {

constexpr std::uint16_t kModbusTcpPort = 502;

const QString kModbusTcpScheme = QStringLiteral("tcp://");
const QString kRtuOverTcpScheme = QStringLiteral("rtu+tcp://");

std::optional<NetAddress> Refused(QString& why, const QString& reason)
{
    why = reason;
    return std::nullopt;
}

// HOST and the text after it, split at the port's colon.
std::optional<NetAddress> ReadHost(const QString& rest, NetAddress address, QString& portText, QString& why)
{
    if (rest.startsWith(QLatin1Char('['))) {
        const auto close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Refused(why, QStringLiteral("an IPv6 address without its closing ]"));
        // For "[::1]:1502" close is 4, so the host is "::1" and the text after it ":1502".
        address.host = rest.mid(1, close - 1);
        if (QHostAddress(address.host).protocol() != QAbstractSocket::IPv6Protocol)
            return Refused(why, QStringLiteral("%1 is not an IPv6 address").arg(address.host));
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return Refused(why, QStringLiteral("%1 after the address").arg(after));
        if (after == QStringLiteral(":"))
            return Refused(why, QStringLiteral("no port after the colon"));
        // A bare colon was refused above, so an empty portText tells the caller that no port was
        // given.
        portText = after.mid(1);
        return address;
    }
    const auto colon = rest.indexOf(QLatin1Char(':'));
    // A second colon is refused because "::1:502" could be read as an address with or without a
    // port.
    if (colon >= 0 && rest.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return Refused(why, QStringLiteral("put an IPv6 address in brackets, as [::1]"));
    address.host = colon < 0 ? rest : rest.left(colon);
    if (colon >= 0) {
        portText = rest.mid(colon + 1);
        if (portText.isEmpty())
            return Refused(why, QStringLiteral("no port after the colon"));
    }
    return address;
}

} // namespace

bool IsNetworkPort(const QString& text)
{
    return text.startsWith(kModbusTcpScheme, Qt::CaseInsensitive) || text.startsWith(kRtuOverTcpScheme, Qt::CaseInsensitive);
}

std::optional<NetAddress> ReadNetAddress(const QString& text, QString& why)
{
    NetAddress scheme;
    QString rest;
    if (text.startsWith(kModbusTcpScheme, Qt::CaseInsensitive)) {
        rest = text.mid(kModbusTcpScheme.size());
    } else if (text.startsWith(kRtuOverTcpScheme, Qt::CaseInsensitive)) {
        scheme.framing = NetAddress::Framing::RtuOverTcp;
        rest = text.mid(kRtuOverTcpScheme.size());
    } else {
        return Refused(why, QStringLiteral("not a network address"));
    }

    QString portText;
    auto address = ReadHost(rest, scheme, portText, why);
    if (!address)
        return std::nullopt;
    if (address->host.isEmpty())
        return Refused(why, QStringLiteral("no host"));
    // Tested before the digits, so "host:502/x" is told about the path and not about a bad port.
    if (address->host.contains(QLatin1Char('/')) || portText.contains(QLatin1Char('/')))
        return Refused(why, QStringLiteral("a gateway address has no path"));

    if (portText.isEmpty()) {
        if (address->framing == NetAddress::Framing::RtuOverTcp)
            return Refused(why, QStringLiteral("a serial server's port must be given"));
        address->port = kModbusTcpPort;
        return address;
    }
    // Five characters at most keep toInt within range, and the test below 0x80 bars digits of
    // other scripts, which isDigit accepts. Text that fails, such as "+502", becomes 0 and is
    // refused by the range check; "00502" passes as 502.
    bool digits = portText.size() <= 5;
    for (const QChar c : portText)
        digits = digits && c.isDigit() && c.unicode() < 0x80;
    const int port = digits ? portText.toInt() : 0;
    if (port < 1 || port > 65535)
        return Refused(why, QStringLiteral("port %1 is not from 1 to 65535").arg(portText));
    address->port = static_cast<std::uint16_t>(port);
    return address;
}
