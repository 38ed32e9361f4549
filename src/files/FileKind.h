#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>

// What a path names, links followed: whether it is a file that may be read
// whole or replaced, or something that only looks like one (/dev/zero never
// ends, a device node is not ours to replace).
enum class FileKind : std::uint8_t { Missing, Regular, Directory, Fifo, Device, Other };

FileKind KindOf(const QString& path);

// "a directory", "a FIFO", "a device", for messages.
QString KindText(FileKind kind);

// The path for the standard library's file functions.
std::filesystem::path FileSystemPath(const QString& path);
