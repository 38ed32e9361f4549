#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// A file that grows by whole lines and is never seen half-grown: what it
// held and the new lines are written to a temporary file beside it, which
// takes its place whole (an AtomicFile). A file that does not exist yet
// starts with `header`. On any failure the file is left as it was. The
// file is read whole each time, so it is meant for logs of modest size
// (kLongestAppendedFile).
inline constexpr qint64 kLongestAppendedFile = qint64 {16} * 1024 * 1024;

std::optional<QString> AppendLines(const QString& target, QByteArrayView header, QByteArrayView lines);

// Whether AppendLines(target, header, lines) could write the target now,
// without changing it: the same bytes are written beside it and dropped,
// so that a disk without room for them is found as well. For a command to
// refuse a log it cannot keep before it starts its work.
std::optional<QString> CheckAppendable(const QString& target, QByteArrayView header, QByteArrayView lines);
