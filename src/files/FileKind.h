#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

// What a path names, links followed: whether it is a file that may be read
// whole or replaced, or something that only looks like one (/dev/zero never
// ends, a device node is not ours to replace).
enum class FileKind : std::uint8_t { Missing, Regular, Directory, Fifo, Device, Other };

FileKind KindOf(const QString& path);

// "a directory", "a FIFO", "a device", for messages.
QString KindText(FileKind kind);

// The file a write through `path` reaches: its links followed to the end,
// to the name the last one gives where nothing is there yet, as the system
// follows them when it opens a file to write. nullopt for links that go
// round in a loop (or too deep for the system to follow).
std::optional<QString> WrittenThrough(const QString& path);

// The path for the standard library's file functions.
std::filesystem::path FileSystemPath(const QString& path);
