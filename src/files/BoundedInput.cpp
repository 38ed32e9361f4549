#include "files/BoundedInput.h"

#include "files/FileKind.h"

#include <QFile>

#include <algorithm>

namespace {

BoundedInput Refused(const QString& path, const QString& why)
{
    return {std::nullopt, QStringLiteral("%1: cannot read: %2").arg(path, why)};
}

} // namespace

QString SizeText(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (kKiB * kKiB));
    if (bytes >= kKiB && bytes % kKiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kKiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

BoundedInput ReadBoundedInput(const QString& path, qint64 limit, std::FILE* standardInput)
{
    const bool standard = path == QLatin1String("-");
    const QString name = standard ? QStringLiteral("standard input") : path;
    QFile in;
    if (standard) {
        if (!in.open(standardInput, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return Refused(name, in.errorString());
    } else {
        if (path.isEmpty())
            return Refused(QStringLiteral("\"\""), QStringLiteral("empty file name"));
        const FileKind kind = KindOf(path);
        if (kind != FileKind::Regular && kind != FileKind::Fifo && kind != FileKind::Missing)
            return Refused(name, QStringLiteral("it is %1, not a file or a pipe").arg(KindText(kind)));
        in.setFileName(path);
        if (!in.open(QIODevice::ReadOnly))
            return Refused(name, in.errorString());
    }

    // A pipe gives its bytes in pieces: read until its end or one byte past
    // the limit. At most a MiB a piece, as read() sets aside room for all it
    // is asked for: a queue segment's bound of a GiB cost a GiB a read.
    constexpr qint64 kPiece = qint64 {1024} * 1024;
    QByteArray bytes;
    while (bytes.size() <= limit) {
        const QByteArray piece = in.read(std::min(limit + 1 - bytes.size(), kPiece));
        if (piece.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return Refused(name, in.errorString());
            break;
        }
        bytes += piece;
    }
    if (bytes.size() > limit)
        return Refused(name, QStringLiteral("larger than %1").arg(SizeText(limit)));
    return {bytes, {}};
}
