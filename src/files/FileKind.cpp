#include "files/FileKind.h"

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
