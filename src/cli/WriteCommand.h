#pragma once

#include "cli/Output.h"
#include "line/Failure.h"
#include "unit/Session.h"
#include "unit/SettingWrites.h"

#include <QStringList>

// tk47m write SETTING VALUE..., parsed before the port is opened, so that a
// usage error sends nothing.
struct PreparedWrite {
    Block block = Block::Offsets;
    ChannelWords channels; // offsets and B values
    std::uint16_t code = 0; // station, baud, parity and stop-bit codes
    bool verify = true;
};

// setting: offset, bvalue, station, baud, parity or stopbits.
Result<PreparedWrite> PrepareWrite(const QString& setting, const QStringList& values, bool verify);

ExitCode RunWrite(Session& session, Output& output, const PreparedWrite& write);

// One line per changed value for people ("offsets CH1: 0 -> 0.5 °C,
// verified"), or the block's values after the write with "verified".
void ShowWrite(Output& output, const WriteReport& report, const QString& where);
