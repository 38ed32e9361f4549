#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <optional>

// A small input read whole: from a regular file or a pipe (a FIFO, or the
// standard input for "-"), at most limit bytes. A directory, a device or a
// socket is refused before it is read, and an input that goes on past the
// limit is refused after limit + 1 bytes, so that a link to /dev/zero or a
// pipe that never ends cannot fill the memory.
struct BoundedInput {
    std::optional<QByteArray> bytes;
    QString error; // one line naming the input, when bytes is empty
};

BoundedInput ReadBoundedInput(const QString& path, qint64 limit, std::FILE* standardInput = stdin);

// "1 MiB", "64 KiB", "512 bytes", for messages.
QString SizeText(qint64 bytes);
