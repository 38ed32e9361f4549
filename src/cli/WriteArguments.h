#pragma once

#include "cli/Failure.h"
#include "device/Registers.h"

#include <QStringList>

#include <cstdint>
#include <map>

// Register words for the channels named on the command line, channel 1 to 8.
using ChannelWords = std::map<int, std::uint16_t>;

// "CH=VALUE" arguments of write offset / write bvalue: CH is 1 to 8 or
// "all"; a channel may be named once. Offsets in °C as the console encodes
// them (hundredths, ties to even); B values as the console encodes them
// (-32768 to 32767, rounded) or 32768 to 65535, the same words as read shows
// them. Failures are usage errors.
Result<ChannelWords> ParseChannelValues(Block block, const QStringList& arguments);

// Codes for the setting writes; failures are usage errors.
Result<std::uint16_t> ParseStation(const QString& text);  // 1 to 247
Result<std::uint16_t> ParseBaudCode(const QString& text); // a rate of the code list
Result<std::uint16_t> ParseParityCode(const QString& text);
Result<std::uint16_t> ParseStopBitsCode(const QString& text);
