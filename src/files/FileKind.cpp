#include "files/FileKind.h"

#include <QFileInfo>

std::filesystem::path FileSystemPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

FileKind KindOf(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    switch (fs::status(FileSystemPath(path), error).type()) {
    case fs::file_type::not_found:
    case fs::file_type::none: return FileKind::Missing;
    case fs::file_type::regular: return FileKind::Regular;
    case fs::file_type::directory: return FileKind::Directory;
    case fs::file_type::fifo: return FileKind::Fifo;
    case fs::file_type::character:
    case fs::file_type::block: return FileKind::Device;
    default: return FileKind::Other;
    }
}

QString KindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing: return QStringLiteral("missing");
    case FileKind::Regular: return QStringLiteral("a regular file");
    case FileKind::Directory: return QStringLiteral("a directory");
    case FileKind::Fifo: return QStringLiteral("a FIFO");
    case FileKind::Device: return QStringLiteral("a device");
    case FileKind::Other: return QStringLiteral("not a regular file");
    }
    return {};
}

std::optional<QString> WrittenThrough(const QString& path)
{
    namespace fs = std::filesystem;
    // As many links as Linux follows before it gives up with ELOOP.
    constexpr int kMostLinks = 40;
    std::error_code error;
    fs::path at = fs::absolute(FileSystemPath(path), error);
    for (int links = 0; links <= kMostLinks; ++links) {
        if (!fs::is_symlink(fs::symlink_status(at, error))) {
            // The folder as the system finds it, so that the temporary file
            // and the rename land beside the file itself.
            const QFileInfo file(QString::fromStdU16String(at.u16string()));
            const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
            return folder.isEmpty() ? file.absoluteFilePath() : folder + QLatin1Char('/') + file.fileName();
        }
        const fs::path target = fs::read_symlink(at, error);
        if (error)
            return std::nullopt;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return std::nullopt;
}
