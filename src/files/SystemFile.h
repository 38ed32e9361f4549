#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdio>
#include <optional>

// The operating system's calls on an open file, by its native handle, for
// a file that must be whole on the disk: every byte written or the reason
// why not (a short write is carried on, not taken as done), the data synced
// before a rename, the folder's entries after it. Reasons come as the
// system words them ("No space left on device").

std::optional<QString> WriteAllBytes(int handle, QByteArrayView bytes);
std::optional<QString> SyncFileToDisk(int handle);

// A file system that cannot sync a folder is not an error: the rename
// itself has been done.
void SyncFolderToDisk(const QString& folder);

// The handle under a C stream, such as the standard output.
int HandleOf(std::FILE* stream);
