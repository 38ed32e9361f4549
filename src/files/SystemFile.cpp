/*
 * Wraps the system's write, sync and handle calls, choosing the Windows or POSIX form at compile
 * time. The calls that report failure return nullopt when done and otherwise the text for errno,
 * except for a write that takes nothing.
 */
#include "files/SystemFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString LastReason()
{
    // Call it straight after the failed call, before another one can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

std::optional<QString> WriteAllBytes(int handle, QByteArrayView bytes)
{
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
#ifdef _WIN32
        const auto written = _write(handle, next, static_cast<unsigned>(left));
#else
        const auto written = ::write(handle, next, static_cast<std::size_t>(left));
#endif
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return LastReason();
        // Without this, left would not shrink and the loop could run on without end.
        if (written == 0)
            return QStringLiteral("the system took no bytes");
        // If 60 of 100 bytes went, the next round offers the 40 from offset 60.
        next += written;
        left -= written;
    }
    return std::nullopt;
}

std::optional<QString> SyncFileToDisk(int handle)
{
#ifdef _WIN32
    if (_commit(handle) == 0)
        return std::nullopt;
#else
    if (::fsync(handle) == 0)
        return std::nullopt;
#endif
    return LastReason();
}

void SyncFolderToDisk(const QString& folder)
{
#ifndef _WIN32
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
#else
    (void)folder;
#endif
}

int HandleOf(std::FILE* stream)
{
#ifdef _WIN32
    return _fileno(stream);
#else
    return ::fileno(stream);
#endif
}
