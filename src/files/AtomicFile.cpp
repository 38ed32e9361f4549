#include "files/AtomicFile.h"

#include "files/FileKind.h"
#include "files/SystemFile.h"

#include <QFileInfo>

#include <system_error>
#include <utility>

AtomicFile::AtomicFile(QString target, std::FILE* standardOutput)
    : m_target(std::move(target))
    , m_standardOutput(standardOutput)
{
}

AtomicFile::~AtomicFile()
{
    Discard();
}

QString AtomicFile::Fail(const QString& what, const QString& reason)
{
    Discard();
    if (IsStandardOutput())
        return QStringLiteral("standard output: %1: %2").arg(what, reason);
    const QString state = m_replacing ? QStringLiteral("the file is left as it was") : QStringLiteral("no file was made");
    return QStringLiteral("%1: %2: %3; %4").arg(m_target, what, reason, state);
}

std::optional<QString> AtomicFile::Open()
{
    m_open = false;
    if (IsStandardOutput()) {
        m_open = true;
        return std::nullopt;
    }
    if (m_target.isEmpty())
        return Fail(QStringLiteral("cannot write"), QStringLiteral("empty file name"));

    // Through a link the file it names is written and the link stays, whether
    // that file is there yet or not: a link is never replaced by a file.
    const auto reached = WrittenThrough(m_target);
    if (!reached)
        return Fail(QStringLiteral("cannot write"), QStringLiteral("its links go round in a loop"));
    m_final = *reached;
    const FileKind kind = KindOf(m_final);
    m_replacing = kind == FileKind::Regular;
    if (kind != FileKind::Regular && kind != FileKind::Missing) {
        return Fail(QStringLiteral("not replaced"),
                    QStringLiteral("it is %1; only a regular file is replaced").arg(KindText(kind)));
    }

    const QFileInfo written(m_final);
    m_temporary = std::make_unique<QTemporaryFile>(written.absolutePath() + QStringLiteral("/.") + written.fileName()
                                                   + QStringLiteral(".XXXXXX"));
    if (!m_temporary->open())
        return Fail(QStringLiteral("cannot write"), m_temporary->errorString());
    // Whoever could read the old file can read the new one.
    const QFileDevice::Permissions permissions = m_replacing
        ? QFile::permissions(m_final)
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    m_temporary->setPermissions(permissions);
    m_open = true;
    return std::nullopt;
}

int AtomicFile::Handle() const
{
    if (IsStandardOutput())
        return HandleOf(m_standardOutput);
    return m_temporary ? m_temporary->handle() : -1;
}

std::optional<QString> AtomicFile::Write(QByteArrayView bytes)
{
    if (!m_open)
        return Fail(QStringLiteral("cannot write"), QStringLiteral("not open"));
    // Past the stream's own buffer, which holds what the tool printed before.
    if (IsStandardOutput())
        std::fflush(m_standardOutput);
    if (const auto reason = WriteAllBytes(Handle(), bytes))
        return Fail(QStringLiteral("cannot write"), *reason);
    return std::nullopt;
}

std::optional<QString> AtomicFile::Commit()
{
    if (!m_open)
        return Fail(QStringLiteral("cannot write"), QStringLiteral("not open"));
    if (IsStandardOutput()) {
        m_open = false;
        return std::nullopt;
    }
    if (const auto reason = SyncFileToDisk(Handle()))
        return Fail(QStringLiteral("cannot write"), *reason);
    m_temporary->close();

    // Checked again: something else may have taken the path meanwhile.
    const FileKind kind = KindOf(m_final);
    if (kind != FileKind::Regular && kind != FileKind::Missing) {
        return Fail(QStringLiteral("not replaced"),
                    QStringLiteral("it is %1; only a regular file is replaced").arg(KindText(kind)));
    }
    std::error_code error;
    std::filesystem::rename(FileSystemPath(m_temporary->fileName()), FileSystemPath(m_final), error);
    if (error)
        return Fail(QStringLiteral("cannot replace"), QString::fromLocal8Bit(error.message()));
    m_temporary->setAutoRemove(false);
    m_temporary.reset();
    m_open = false;
    SyncFolderToDisk(QFileInfo(m_final).absolutePath());
    return std::nullopt;
}

void AtomicFile::Discard()
{
    m_temporary.reset(); // removes the temporary file
    m_open = false;
}
