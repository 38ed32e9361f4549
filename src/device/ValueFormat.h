#pragma once

#include "device/Registers.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

// A block's register words as tk47m shows them: text for the table, and the
// JSON value under the block's key. The numbers agree with the console's
// boxes; a channel in error is "error" and null.

// One value per channel (eight texts) or a single text.
QStringList ValueTexts(const RegisterBlock& info, std::span<const std::uint16_t> words);
// An array of eight for a channel block, else a single value.
QJsonValue JsonValue(const RegisterBlock& info, std::span<const std::uint16_t> words);
// "°C", "Ω" or empty.
QString UnitText(const RegisterBlock& info);

// The text and JSON of one decoded value of the block (codes decoded by
// their lists: 9600, "even", 1.5).
QString ValueText(const RegisterBlock& info, std::span<const std::uint16_t> valueWords);
QJsonValue ValueJson(const RegisterBlock& info, std::span<const std::uint16_t> valueWords);
