#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The stations a scan asks, from "1-247", "1,2,5" or a mix ("1-10,20"):
// each from 1 to 247, in the order given, each once. nullopt for any other
// text (0, 248, "5-1", an empty item).
std::optional<std::vector<std::uint8_t>> ParseStationList(const QString& text);
