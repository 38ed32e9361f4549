#pragma once

#include "device/Registers.h"
#include "line/Failure.h"

#include <QString>
#include <QStringList>

#include <optional>

// What tk47m does differently through a network gateway: the bus's line
// mode is the gateway's setting, so nothing that sets or probes the PC
// side's mode has a meaning there.

// A usage failure when the command line asks a gateway for what only a
// serial port can do: detect (through --port or --ports) or a line option
// (--baud, --parity, --stopbits; `lineOptions` names those given).
std::optional<Failure> RefuseThroughGateway(const QString& port, bool detect, const QString& detectPorts,
                                            const QStringList& lineOptions);

// Whether writing the block changes the unit's line mode on its bus.
bool MovesTheBusMode(Block block);

// The note after such a write went through a gateway: the unit now listens
// at a mode the gateway's serial side must be set to.
QString GatewayModeNote(const QString& port, Block block, const QString& written);
