#include "files/AppendedFile.h"

#include "files/AtomicFile.h"
#include "files/BoundedInput.h"
#include "files/FileKind.h"

namespace {

// What the file holds now; empty for a file that is not there yet.
std::optional<QByteArray> Existing(const QString& target, QString& error)
{
    const FileKind kind = KindOf(target);
    if (kind == FileKind::Missing)
        return QByteArray();
    // A FIFO would be read until its writer ends, a device never: refused unread.
    if (kind != FileKind::Regular) {
        error = QStringLiteral("%1: not added to: it is %2; only a regular file is; it is left as it was")
                    .arg(target, KindText(kind));
        return std::nullopt;
    }
    const BoundedInput input = ReadBoundedInput(target, kLongestAppendedFile);
    if (!input.bytes)
        error = input.error + QStringLiteral("; the file is left as it was");
    return input.bytes;
}

// The whole file with the lines added, in `file` beside the target; the
// caller commits it or lets it go.
std::optional<QString> WriteAppended(AtomicFile& file, QByteArrayView header, QByteArrayView lines)
{
    if (file.Target() == QLatin1String("-"))
        return QStringLiteral("-: a file that is added to must be a file, not the standard output");
    QString error;
    auto bytes = Existing(file.Target(), error);
    if (!bytes)
        return error;
    if (bytes->isEmpty())
        bytes->append(header);
    else if (!bytes->endsWith('\n'))
        bytes->append('\n'); // a last line left open by another writer is closed, not joined
    bytes->append(lines);
    if (auto failure = file.Open())
        return failure;
    return file.Write(*bytes);
}

} // namespace

std::optional<QString> AppendLines(const QString& target, QByteArrayView header, QByteArrayView lines)
{
    AtomicFile file(target);
    if (auto failure = WriteAppended(file, header, lines))
        return failure;
    return file.Commit();
}

std::optional<QString> CheckAppendable(const QString& target, QByteArrayView header, QByteArrayView lines)
{
    AtomicFile file(target);
    return WriteAppended(file, header, lines); // the temporary file goes with `file`, the target untouched
}
