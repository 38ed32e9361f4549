#pragma once

#include "line/Failure.h"
#include "net/GatewayAddress.h"

#include <QString>

// The gateway --port names, or a usage failure that says what is wrong with
// it and what the tool expects.
Result<NetAddress> ParseNetAddress(const QString& text);
