#pragma once

#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

// The two remembered selections, as list indexes in decimal text, in the
// per-user store named after the executable (section "Config"). Only a
// regular file of sane size is the store: anything else in its place (a
// FIFO, a directory, a file grown huge) reads as an empty store, and is never
// opened, so it can neither block nor stall the window.
namespace ConsoleSettings {

// Larger than this, the file is no store of two numbers.
inline constexpr qint64 kLargestStoreBytes = qint64{64} * 1024;

QString ApplicationName();

// Where the store lives, whether or not it exists.
QString StorePath();

// All keys in one write of the file. A store too large is replaced by one
// holding these keys; one that is no regular file is left alone, unwritten.
void WriteIndexes(std::initializer_list<std::pair<QString, int>> indexes);
void WriteIndex(const QString& key, int index);

// The stored index, the default when the key is missing, or nullopt when the
// stored text is not a whole number.
std::optional<int> ReadIndex(const QString& key, int defaultIndex);

} // namespace ConsoleSettings
