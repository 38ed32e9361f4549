#pragma once

#include <QString>

#include <optional>

// The operating system's side of a file that must survive a power cut: its
// bytes on the disk before it is renamed into place, and the rename itself
// afterwards. The reason comes back as the system words it.

// The open file's data, by its native handle (QFileDevice::handle()).
std::optional<QString> SyncFileToDisk(int handle);

// The folder's entries after a rename in it; a file system that cannot sync
// a folder is not an error, as the rename itself has been done.
void SyncFolderToDisk(const QString& folder);
