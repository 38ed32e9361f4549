#pragma once

#include "device/ChannelWords.h"
#include "device/Registers.h"
#include "line/Failure.h"

#include <QStringList>

#include <cstdint>

// One offset or B value to its register word, the same from the command
// line and from a profile: an offset in °C, in hundredths rounded on the
// decimal text as written (ties to even: 1.015 is 102), -327.68 to 327.67; a
// B value a whole number from 1 to 65535, as read shows it. Anything else
// is nullopt: nothing is rounded or wrapped into a word it does not say.
std::optional<std::uint16_t> ChannelWord(Block block, const QString& text);
// What ChannelWord takes, for messages: "a whole number from 1 to 65535".
QString ChannelRange(Block block);

// "CH=VALUE" arguments of write offset / write bvalue: CH is 1 to 8 or
// "all"; a channel may be named once. Failures are usage errors.
Result<ChannelWords> ParseChannelValues(Block block, const QStringList& arguments);

// Codes for the setting writes; failures are usage errors.
Result<std::uint16_t> ParseStation(const QString& text);  // 1 to 247
Result<std::uint16_t> ParseBaudCode(const QString& text); // a rate of the code list
Result<std::uint16_t> ParseParityCode(const QString& text);
Result<std::uint16_t> ParseStopBitsCode(const QString& text);
