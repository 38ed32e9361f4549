/*
 * Runs an AtomicFile through its three steps; Commit is reached only if Open and Write succeeded.
 */
#include "files/WholeFile.h"

#include "files/AtomicFile.h"

std::optional<QString> SaveWholeFile(const QString& target, QByteArrayView bytes)
{
    AtomicFile file(target);
    if (auto failure = file.Open())
        return failure;
    if (auto failure = file.Write(bytes))
        return failure;
    return file.Commit();
}
