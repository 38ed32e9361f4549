#pragma once

#include "files/AtomicFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstdio>
#include <optional>

// A log that grows under its own name a row at a time. Each row goes to the
// system in full before Append returns, so a crash of the program loses at
// most the row being written, and whoever reads the file meanwhile sees
// every row so far. Its first bytes (the header) are laid down whole by an
// AtomicFile, with its rules: only a regular file or a new path is replaced,
// and a log that cannot start leaves an older file of that name as it was.
// A row the system takes only in part is cut off again, so the file always
// ends with a whole row, and the log stops there. "-" is the standard
// output, written through at once.
//
// Failures are one line, the target first: "log.csv: cannot write: No space
// left on device; the file holds every row before this one".
class GrowingFile {
public:
    explicit GrowingFile(QString target, std::FILE* standardOutput = stdout);

    std::optional<QString> Open(QByteArrayView first);
    std::optional<QString> Append(QByteArrayView row);
    // Syncs what was written to the disk; the file stays either way.
    std::optional<QString> Close();

private:
    QString Fail(const QString& reason);

    AtomicFile m_start;
    QFile m_file;
};
