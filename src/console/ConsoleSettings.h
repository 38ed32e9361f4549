#pragma once

#include <QString>

#include <optional>

// The two remembered selections, as list indexes in decimal text, in the
// per-user store named after the executable (section "Config").
namespace ConsoleSettings {

QString ApplicationName();

void WriteIndex(const QString& key, int index);

// The stored index, the default when the key is missing, or nullopt when the
// stored text is not a whole number.
std::optional<int> ReadIndex(const QString& key, int defaultIndex);

} // namespace ConsoleSettings
