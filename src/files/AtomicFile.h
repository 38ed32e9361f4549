#pragma once

#include <QByteArrayView>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>
#include <optional>

// An output file that is there whole or not at all. The bytes go to a
// temporary file beside the target, every write checked and handed to the
// system at once; Commit syncs it to the disk and renames it over the
// target. On any failure, or without a Commit, the temporary file goes and
// the target is left exactly as it was. Only a regular file, or a path
// where nothing is yet, is ever replaced: a device, a FIFO or a directory
// is refused before anything is written. Through a symbolic link the file
// it names is written and the link stays, whether that file is there yet or
// not (as a shell's redirection does). The target "-" is the standard
// output, written through at once.
//
// Each failure is one line, the target named first and its state last:
// "log.csv: cannot write: No space left on device; the file is left as it was".
class AtomicFile {
public:
    explicit AtomicFile(QString target, std::FILE* standardOutput = stdout);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& Target() const { return m_target; }
    bool IsStandardOutput() const { return m_target == QLatin1String("-"); }

    std::optional<QString> Open();
    // The bytes are in the system's hands when this returns nothing.
    std::optional<QString> Write(QByteArrayView bytes);
    std::optional<QString> Commit();
    // Drops what was written; the target stays as it was.
    void Discard();

private:
    QString Fail(const QString& what, const QString& reason);
    int Handle() const;

    QString m_target;
    QString m_final; // the target with links resolved: the file that is replaced
    bool m_replacing = false;
    std::FILE* m_standardOutput;
    bool m_open = false;
    std::unique_ptr<QTemporaryFile> m_temporary;
};
