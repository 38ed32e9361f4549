/*
 * Decides what the command line may ask when the port is a network gateway, and words the note for
 * a write that changes the unit's line mode. RefuseThroughGateway returns nullopt when it has no
 * objection. GatewayModeNote relies on its block having passed MovesTheBusMode first.
 */
#include "line/GatewayRules.h"

#include "line/NetAddress.h"

#include <algorithm>

std::optional<Failure> RefuseThroughGateway(const QString& port, bool detect, const QString& detectPorts,
                                            const QStringList& lineOptions)
{
    const bool portIsGateway = IsNetworkPort(port);
    if (detect) {
        const QStringList listed = detectPorts.split(QLatin1Char(','));
        const bool listsGateway = std::any_of(listed.begin(), listed.end(),
                                              [](const QString& item) { return IsNetworkPort(item.trimmed()); });
        if (portIsGateway || listsGateway) {
            return Failure {ExitCode::Usage,
                            QStringLiteral("detect probes serial ports only: through a gateway the bus's rate and "
                                           "mode are the gateway's settings; read the unit with --port and --station")};
        }
        // With detect set, neither the line options nor the form of an address is looked at.
        return std::nullopt;
    }
    if (portIsGateway && !lineOptions.isEmpty()) {
        return Failure {ExitCode::Usage,
                        QStringLiteral("%1: %2 is for a serial port only; through a gateway the bus's rate and mode "
                                       "are the gateway's own settings")
                            .arg(port, lineOptions.join(QStringLiteral(", ")))};
    }
    // Checked last, so a line option given along with a malformed address is what gets reported.
    if (portIsGateway) {
        const auto address = ParseNetAddress(port);
        if (!address)
            return address.Error();
    }
    return std::nullopt;
}

bool MovesTheBusMode(Block block)
{
    return block == Block::BaudCode || block == Block::ParityCode || block == Block::StopBitsCode;
}

QString GatewayModeNote(const QString& port, Block block, const QString& written)
{
    // Any block other than the two tested comes out as stop bits.
    const QString what = block == Block::BaudCode ? QStringLiteral("rate") : block == Block::ParityCode
                                                                              ? QStringLiteral("parity")
                                                                              : QStringLiteral("stop bits");
    // One arg call fills both places of %2 and %3: a rate of 19200 is named as the current and the
    // wanted one.
    return QStringLiteral("note: %1: the unit's %2 is now %3 on its bus; set the gateway's serial %2 to %3 before "
                          "the next command (not read back: tk47m cannot follow the unit through the gateway)")
        .arg(port, what, written);
}
