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

} // namespace

std::optional<QString> AppendLines(const QString& target, QByteArrayView header, QByteArrayView lines)
{
    if (target == QLatin1String("-"))
        return QStringLiteral("-: a file that is added to must be a file, not the standard output");
    QString error;
    auto bytes = Existing(target, error);
    if (!bytes)
        return error;
    if (bytes->isEmpty())
        bytes->append(header);
    else if (!bytes->endsWith('\n'))
        bytes->append('\n'); // a last line left open by another writer is closed, not joined
    bytes->append(lines);

    AtomicFile file(target);
    if (auto failure = file.Open())
        return failure;
    if (auto failure = file.Write(*bytes))
        return failure;
    return file.Commit();
}

std::optional<QString> CheckAppendable(const QString& target)
{
    if (target == QLatin1String("-"))
        return QStringLiteral("-: a file that is added to must be a file, not the standard output");
    QString error;
    if (!Existing(target, error))
        return error;
    AtomicFile file(target);
    return file.Open(); // the temporary file goes with `file`, the target untouched
}
