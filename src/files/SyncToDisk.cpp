/*
 * Forces a file's data, and outside Windows a folder's entries, out to the disk through the
 * system's own calls.
 */
#include "files/SyncToDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

std::optional<QString> SyncFileToDisk(int handle)
{
#ifdef _WIN32
    if (_commit(handle) == 0)
        return std::nullopt;
#else
    if (::fsync(handle) == 0)
        return std::nullopt;
#endif
    return QString::fromLocal8Bit(std::strerror(errno));
}

void SyncFolderToDisk(const QString& folder)
{
#ifndef _WIN32
    // O_DIRECTORY makes the open fail on anything but a folder, which then ends here silently.
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
#else
    (void)folder;
#endif
}
